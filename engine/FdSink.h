// Rows written straight to a file descriptor, giving way to a stop even when the reader is slow
// or has stopped reading.
#pragma once

#include "Poll.h"
#include "RowSink.h"

namespace Engine {

// Into a regular file the rows go in whole pieces. Into a pipe, a terminal or a socket they go
// a little at a time, each piece only once the descriptor can take it, so that no write blocks
// for long: the poll is asked at least ten times a second. Once it asks to stop, the sink
// finishes the row it is in the middle of (for at most half a second) and takes no more rows.
class TFdSink final : public TRowSink {
public:
    TFdSink(int fd, TPoll& poll);
    // Throws std::runtime_error("cannot write the output: ...") when a write fails.
    void Write(std::string_view rows) override;

private:
    void WriteAll(std::string_view rows) const;
    void WriteWhenReady(std::string_view rows);
    void FinishRow(std::string_view rest) const;

    const int Fd;
    TPoll& Poll;
    bool Regular = false;
    bool GivenUp = false;
};

} // namespace Engine
