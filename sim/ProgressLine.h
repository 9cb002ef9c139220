// The runner's side of a running sweep: it stops when a stop signal came, keeps a progress line
// on a terminal (off the rows when they go to the same terminal) and passes on the sweep's
// notices.
#pragma once

#include "Poll.h"
#include "RowSink.h"

#include <atomic>
#include <cstdio>

namespace Sim {

class TProgressLine final : public Engine::TPoll {
public:
    // line: where the progress line goes, or nullptr for none. stop: non-zero asks to stop.
    // messages: where notices go, each as one line, or nullptr.
    TProgressLine(std::FILE* line, const std::atomic<int>& stop, std::FILE* messages = nullptr)
        : Line(line), Stop(stop), Messages(messages)
    {
    }

    bool StopRequested() override { return Stop.load(std::memory_order_relaxed) != 0; }
    void Progress(const Engine::TProgress& progress) override;
    void Notice(const std::string& message) override;
    // Takes the line off the screen, when it is shown.
    void Erase();

    std::FILE* Stream() const { return Line; }

private:
    std::FILE* const Line;
    const std::atomic<int>& Stop;
    std::FILE* const Messages;
    bool Showing = false;
};

// Rows on their way to a sink; when they go to the terminal the line is on, the line is erased
// first so that it does not overwrite them.
class TRowsBesideLine final : public Engine::TRowSink {
public:
    // rowsFd: where the rows finally go (-1 when that is no file descriptor).
    TRowsBesideLine(Engine::TRowSink& rows, int rowsFd, TProgressLine& line);
    void Write(std::string_view rows) override;
    void Flush() override { Rows.Flush(); }

private:
    Engine::TRowSink& Rows;
    TProgressLine& Line;
    const bool SameTerminal;
};

} // namespace Sim
