// Where the bytes of a saved world come from, piece by piece: memory, a file descriptor, or a
// gzip stream over either. A reader never holds more than one piece of its source at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Store {

// A source that cannot give its bytes; the message is one line, without the file's name.
class TSourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TByteSource {
public:
    virtual ~TByteSource() = default;
    // The next piece of the bytes, valid until the next call; empty at the end. Throws
    // TSourceError.
    virtual std::string_view Next() = 0;
};

// The bytes of a text held by the caller, in one piece.
class TMemorySource final : public TByteSource {
public:
    explicit TMemorySource(std::string_view text) : Text(text) { }
    std::string_view Next() override;

private:
    std::string_view Text;
    bool Given = false;
};

// The bytes read from a file descriptor (owned by the caller), 64 KiB at a time. Check is
// called after every read; what it throws ends the reading.
class TFdSource final : public TByteSource {
public:
    explicit TFdSource(int fd, std::function<void()> check = {});
    std::string_view Next() override;

private:
    int Fd;
    std::function<void()> Check;
    char Buffer[std::size_t { 1 } << 16]; // of a size the compiler sees, for checked reads
};

// The bytes of the gzip stream that inner gives (one or more members, as gzip writes them),
// inflated. Throws TSourceError for damaged or incomplete compressed data.
class TGzipSource final : public TByteSource {
public:
    explicit TGzipSource(TByteSource& inner);
    ~TGzipSource() override;
    TGzipSource(const TGzipSource&) = delete;
    TGzipSource& operator=(const TGzipSource&) = delete;
    std::string_view Next() override;

private:
    struct TState;
    TByteSource& Inner;
    std::unique_ptr<TState> State;
};

// Whether bytes begin as a gzip stream does.
bool LooksGzipped(std::string_view head);

// Deflates text into gzip pieces handed to out, as gzip -1 would (no name, no time): fast, for
// large checkpoints. Calling Write with more text and then Finish once gives the whole stream.
class TGzipWriter {
public:
    explicit TGzipWriter(std::function<void(std::string_view)> out);
    ~TGzipWriter();
    TGzipWriter(const TGzipWriter&) = delete;
    TGzipWriter& operator=(const TGzipWriter&) = delete;
    void Write(std::string_view text);
    void Finish();

private:
    struct TState;
    std::function<void(std::string_view)> Out;
    std::unique_ptr<TState> State;
    void Pump(std::string_view text, bool finish);
};

} // namespace Store
