/*
 * Reads bytes from memory, a descriptor or a gzip stream through one pull call, and compresses
 * text into gzip pieces pushed to a callback. TGzipSource pulls from another source and hands out
 * inflated pieces from its own buffer; an empty piece means the end throughout, so no source may
 * return one early. Both zlib classes keep their stream in a heap state, started in the
 * constructor and released in the destructor.
 */
#include "ByteSource.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <unistd.h>

namespace Store {

namespace {

    constexpr std::size_t PieceBytes = std::size_t { 1 } << 16;

    // zlib takes at most an unsigned int of input or output at once.
    uInt Clamped(std::size_t n)
    {
        return static_cast<uInt>(std::min<std::size_t>(n, 1u << 30));
    }

} // namespace

std::string_view TMemorySource::Next()
{
    if (Given)
        return {};
    Given = true;
    return Text;
}

TFdSource::TFdSource(int fd, std::function<void()> check) : Fd(fd), Check(std::move(check)) { }

std::string_view TFdSource::Next()
{
    for (;;) {
        const ssize_t n = ::read(Fd, Buffer, sizeof Buffer);
        // A signal interrupted the read: Check gets its chance to throw before the read is tried
        // again.
        if (n < 0 && errno == EINTR) {
            if (Check)
                Check();
            continue;
        }
        if (n < 0)
            throw TSourceError(std::string("it cannot be read: ") + std::strerror(errno));
        if (Check)
            Check();
        return { Buffer, static_cast<std::size_t>(n) };
    }
}

struct TGzipSource::TState {
    z_stream Stream {};
    std::unique_ptr<char[]> Out { new char[PieceBytes] };
    std::string_view In; // what inner gave and inflate has not taken yet
    bool InnerDone = false;
    bool MemberDone = false; // the last member ended; another may follow
};

TGzipSource::TGzipSource(TByteSource& inner) : Inner(inner), State(std::make_unique<TState>())
{
    const int status = inflateInit2(&State->Stream, 15 + 16);
    if (status == Z_MEM_ERROR)
        throw std::bad_alloc();
    if (status != Z_OK)
        throw TSourceError("its gzip data cannot be read (zlib cannot start)");
}

TGzipSource::~TGzipSource()
{
    inflateEnd(&State->Stream);
}

std::string_view TGzipSource::Next()
{
    TState& s = *State;
    for (;;) {
        // In points into the inner source's piece, so the next one is asked for only when all of
        // this one is taken.
        if (s.In.empty() && !s.InnerDone) {
            s.In = Inner.Next();
            s.InnerDone = s.In.empty();
        }
        if (s.In.empty() && s.InnerDone) {
            // Running out is a proper end only right after a whole member; an empty source has
            // none and throws too.
            if (s.MemberDone)
                return {};
            throw TSourceError("its gzip data ends early (the compressed stream is cut short)");
        }
        if (s.MemberDone) {
            // More bytes after a whole member: they must be another member.
            inflateReset(&s.Stream);
            s.MemberDone = false;
        }
        s.Stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s.In.data()));
        s.Stream.avail_in = Clamped(s.In.size());
        s.Stream.next_out = reinterpret_cast<Bytef*>(s.Out.get());
        s.Stream.avail_out = static_cast<uInt>(PieceBytes);
        const uInt given = s.Stream.avail_in;
        const int status = inflate(&s.Stream, Z_NO_FLUSH);
        s.In.remove_prefix(given - s.Stream.avail_in);
        if (status == Z_MEM_ERROR)
            throw std::bad_alloc();
        // Z_BUF_ERROR only says that this call could make no progress; the loop goes on with more
        // input.
        if (status == Z_STREAM_END)
            s.MemberDone = true;
        else if (status != Z_OK && status != Z_BUF_ERROR)
            throw TSourceError(std::string("its gzip data is damaged (")
                + (s.Stream.msg ? s.Stream.msg : "zlib error " + std::to_string(status)) + ")");
        // A call may make nothing, for instance while it reads a header; returning then would look
        // like the end.
        const std::size_t made = PieceBytes - s.Stream.avail_out;
        if (made > 0)
            return { s.Out.get(), made };
    }
}

bool LooksGzipped(std::string_view head)
{
    return head.size() >= 2 && static_cast<unsigned char>(head[0]) == 0x1f
        && static_cast<unsigned char>(head[1]) == 0x8b;
}

struct TGzipWriter::TState {
    z_stream Stream {};
    std::unique_ptr<char[]> Out { new char[PieceBytes] };
};

TGzipWriter::TGzipWriter(std::function<void(std::string_view)> out)
    : Out(std::move(out)), State(std::make_unique<TState>())
{
    const int status = deflateInit2(&State->Stream, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    if (status == Z_MEM_ERROR)
        throw std::bad_alloc();
    if (status != Z_OK)
        throw std::runtime_error("zlib cannot start compressing");
}

TGzipWriter::~TGzipWriter()
{
    deflateEnd(&State->Stream);
}

void TGzipWriter::Pump(std::string_view text, bool finish)
{
    z_stream& s = State->Stream;
    for (;;) {
        const uInt given = Clamped(text.size());
        s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        s.avail_in = given;
        s.next_out = reinterpret_cast<Bytef*>(State->Out.get());
        s.avail_out = static_cast<uInt>(PieceBytes);
        // Z_FINISH goes with the last of the text only; once given it stays in force, as zlib
        // requires, because what is left still fits one call.
        const bool last = finish && given == text.size();
        const int status = deflate(&s, last ? Z_FINISH : Z_NO_FLUSH);
        text.remove_prefix(given - s.avail_in);
        if (status == Z_STREAM_ERROR)
            throw std::runtime_error("zlib failed while compressing");
        const std::size_t made = PieceBytes - s.avail_out;
        if (made > 0)
            Out({ State->Out.get(), made });
        // A full output buffer may mean that zlib holds more, so the loop calls again even with no
        // text left. When finishing, only Z_STREAM_END says that the trailer is out.
        if (last ? status == Z_STREAM_END : (text.empty() && s.avail_out != 0))
            return;
    }
}

void TGzipWriter::Write(std::string_view text)
{
    if (!text.empty())
        Pump(text, false);
}

void TGzipWriter::Finish()
{
    // Without this call the stream has no trailer, as the destructor only frees memory. With
    // nothing written before, it gives a valid gzip stream of no bytes.
    Pump({}, true);
}

} // namespace Store
