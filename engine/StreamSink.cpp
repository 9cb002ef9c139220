/*
 * Passes rows to a C stream and turns a failed write or flush into an exception carrying errno's
 * text.
 */
#include "StreamSink.h"

#include "SystemError.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace Engine {

namespace {

    [[noreturn]] void Fail(int error)
    {
        throw std::runtime_error(std::string("cannot write the output: ") + Store::SystemErrorText(error));
    }

} // namespace

void TStreamSink::Write(std::string_view rows)
{
    if (std::fwrite(rows.data(), 1, rows.size(), Stream) != rows.size())
        Fail(errno);
}

void TStreamSink::Flush()
{
    // The stream's error flag is sticky, so an earlier failure is caught even when this flush
    // succeeds.
    const bool failed = std::fflush(Stream) != 0 || std::ferror(Stream);
    if (failed)
        Fail(errno);
}

} // namespace Engine
