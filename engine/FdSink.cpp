#include "FdSink.h"

#include "SystemError.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace Engine {

namespace {

    [[noreturn]] void Fail(int error)
    {
        throw std::runtime_error(std::string("cannot write the output: ") + Store::SystemErrorText(error));
    }

    // Waits up to `ms` for fd to take more; false when it did not (or a signal came).
    bool Ready(int fd, int ms)
    {
        pollfd p { fd, POLLOUT, 0 };
        const int n = ::poll(&p, 1, ms);
        if (n < 0 && errno != EINTR)
            Fail(errno);
        // An error or hang-up is reported by the write that follows.
        return n > 0;
    }

    // A piece a pipe with room for one more page always takes without blocking.
    constexpr std::size_t Piece = PIPE_BUF;

} // namespace

TFdSink::TFdSink(int fd, TPoll& poll) : Fd(fd), Poll(poll)
{
    struct stat info { };
    Regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

void TFdSink::Write(std::string_view rows)
{
    if (GivenUp)
        return;
    if (Regular)
        WriteAll(rows);
    else
        WriteWhenReady(rows);
}

void TFdSink::WriteAll(std::string_view rows) const
{
    while (!rows.empty()) {
        const ssize_t n = ::write(Fd, rows.data(), rows.size());
        if (n > 0)
            rows.remove_prefix(static_cast<std::size_t>(n));
        else if (n < 0 && errno != EINTR && errno != EAGAIN)
            Fail(errno);
        else if (n < 0 && errno == EAGAIN)
            Ready(Fd, 100);
    }
}

void TFdSink::WriteWhenReady(std::string_view rows)
{
    bool midRow = false; // rows come whole, so a piece ends inside a row only once one went
    while (!rows.empty()) {
        if (Poll.StopRequested()) {
            if (midRow)
                FinishRow(rows);
            GivenUp = true;
            return;
        }
        if (!Ready(Fd, 100))
            continue;
        const ssize_t n = ::write(Fd, rows.data(), std::min(rows.size(), Piece));
        if (n > 0) {
            midRow = rows[static_cast<std::size_t>(n) - 1] != '\n';
            rows.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
            Fail(errno);
        }
    }
}

// The rest of a row begun before the stop, so that the output ends on a whole row when the
// reader still reads; a reader that does not read gets a part row after half a second.
void TFdSink::FinishRow(std::string_view rest) const
{
    const auto newline = rest.find('\n');
    rest = rest.substr(0, newline == std::string_view::npos ? rest.size() : newline + 1);
    using TClock = std::chrono::steady_clock;
    const auto deadline = TClock::now() + std::chrono::milliseconds(500);
    while (!rest.empty()) {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now())
                  .count();
        if (left <= 0)
            return;
        if (!Ready(Fd, static_cast<int>(left)))
            continue;
        const ssize_t n = ::write(Fd, rest.data(), std::min(rest.size(), Piece));
        if (n > 0)
            rest.remove_prefix(static_cast<std::size_t>(n));
        else if (n < 0 && errno != EINTR && errno != EAGAIN)
            return;
    }
}

} // namespace Engine
