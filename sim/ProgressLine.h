// The runner's side of a running sweep: it stops when a stop signal came, and keeps a progress
// line on a terminal, off the rows when they go to the same terminal.
#pragma once

#include "Poll.h"
#include "RowSink.h"

#include <atomic>
#include <cstdio>

namespace Sim {

class TProgressLine final : public Engine::TPoll {
public:
    // line: where the progress line goes, or nullptr for none. stop: non-zero asks to stop.
    TProgressLine(std::FILE* line, const std::atomic<int>& stop) : Line(line), Stop(stop) { }

    bool StopRequested() override { return Stop.load(std::memory_order_relaxed) != 0; }
    void Progress(const Engine::TProgress& progress) override;
    // Takes the line off the screen, when it is shown.
    void Erase();

    std::FILE* Stream() const { return Line; }

private:
    std::FILE* const Line;
    const std::atomic<int>& Stop;
    bool Showing = false;
};

// Rows on their way to a sink; when they go to the terminal the line is on, the line is erased
// first so that it does not overwrite them.
class TRowsBesideLine final : public Engine::TRowSink {
public:
    TRowsBesideLine(Engine::TRowSink& rows, std::FILE* rowStream, TProgressLine& line);
    void Write(std::string_view rows) override;
    void Flush() override { Rows.Flush(); }

private:
    Engine::TRowSink& Rows;
    TProgressLine& Line;
    const bool SameTerminal;
};

} // namespace Sim
