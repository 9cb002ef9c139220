/*
 * Moves worlds between memory and files. A load pulls: ReadWorld asks a chain of sources for text,
 * the descriptor first, then an inflater for a gzipped file, then a cap on the length. A save
 * pushes: WriteWorld hands pieces through an optional compressor to the temporary file of a
 * TOutputFile, and the file at the path changes only in Commit. Faults of the text, the sources
 * and the output file are caught here and rethrown as errors that name the path.
 */
#include "WorldFile.h"

#include "OutputFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Store {

namespace {

    std::string Quote(const std::string& path)
    {
        return "\"" + path + "\"";
    }

    TWorldFileError LoadError(const std::string& path, const std::string& why)
    {
        return TWorldFileError(path, "cannot load world " + Quote(path) + ": " + why);
    }

    TWorldFileError SaveError(const std::string& path, const std::string& why)
    {
        return TWorldFileError(path, "cannot save world " + Quote(path) + ": " + why);
    }

    // Closes a descriptor on every way out.
    struct TDescriptor {
        int Fd = -1;
        ~TDescriptor()
        {
            if (Fd >= 0)
                ::close(Fd);
        }
    };

    // One write may take less than it is offered, so the loop goes on from what was taken: of
    // 65536 bytes with 40000 taken, the next call offers 25536 from offset 40000. Empty text
    // succeeds without a write.
    bool WriteAll(int fd, std::string_view text)
    {
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // A write of zero bytes sets no errno, and the caller builds its message from
                // errno.
                if (n == 0)
                    errno = EIO;
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Writes the world's text to fd piece by piece, gzip-compressed or not; false with errno
    // set when a write fails.
    bool WriteText(int fd, const Flitters::TWorld& world, std::uint64_t step, bool gzip)
    {
        bool written = true;
        // After a failed write the && drops later pieces, so none lands after a gap.
        const auto out = [&](std::string_view piece) { written = written && WriteAll(fd, piece); };
        if (!gzip) {
            WriteWorld(world, step, out);
            return written;
        }
        TGzipWriter compressed(out);
        WriteWorld(world, step, [&](std::string_view piece) {
            if (written)
                compressed.Write(piece);
        });
        // Finish can still hand bytes to out, so written is returned only after it.
        if (written)
            compressed.Finish();
        return written;
    }

} // namespace

namespace {

    // The bytes of a source up to MaxWorldFileBytes; more are refused.
    class TCappedSource final : public TByteSource {
    public:
        explicit TCappedSource(TByteSource& inner) : Inner(inner) { }
        std::string_view Next() override
        {
            const std::string_view piece = Inner.Next();
            Given += piece.size();
            // Exactly 536870912 bytes pass; the piece that goes beyond is refused whole.
            if (Given > MaxWorldFileBytes)
                throw TSourceError(std::string("it is larger than ") + MaxWorldFileText);
            return piece;
        }

    private:
        TByteSource& Inner;
        std::uint64_t Given = 0;
    };

    // The size test comes first because 1 - 3, for "a" and ".gz", would wrap round. Case counts:
    // "w.GZ" is saved plain.
    bool EndsWith(const std::string& text, std::string_view end)
    {
        return text.size() >= end.size()
            && text.compare(text.size() - end.size(), end.size(), end) == 0;
    }

} // namespace

TSavedWorld LoadWorld(const std::string& path, const std::function<void()>& check)
{
    // Opened without waiting: a pipe put in the file's place would otherwise block the open
    // until something writes to it.
    TDescriptor file { ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK) };
    if (file.Fd < 0)
        throw LoadError(path, std::string("it cannot be read: ") + std::strerror(errno));
    struct stat info { };
    if (::fstat(file.Fd, &info) != 0)
        throw LoadError(path, std::string("it cannot be read: ") + std::strerror(errno));
    if (S_ISDIR(info.st_mode))
        throw LoadError(path, "it is a directory");
    if (!S_ISREG(info.st_mode))
        throw LoadError(path, "it is not a regular file");
    // For a gzipped file this is the compressed size; the cap below counts the inflated text.
    if (static_cast<std::uint64_t>(info.st_size) > MaxWorldFileBytes)
        throw LoadError(path, std::string("it is larger than ") + MaxWorldFileText);
    ::fcntl(file.Fd, F_SETFL, ::fcntl(file.Fd, F_GETFL) & ~O_NONBLOCK);
    // pread leaves the file offset at 0, so the source below still gets these two bytes. A shorter
    // file is taken as plain.
    char head[2] = {};
    const bool gzipped = ::pread(file.Fd, head, sizeof head, 0) == 2
        && LooksGzipped(std::string_view(head, sizeof head));
    try {
        TFdSource raw(file.Fd, check);
        if (gzipped) {
            TGzipSource inflated(raw);
            TCappedSource capped(inflated);
            return ReadWorld(capped);
        }
        TCappedSource capped(raw);
        return ReadWorld(capped);
    } catch (const TWorldTextError& e) {
        throw LoadError(path, e.what());
    } catch (const TSourceError& e) {
        throw LoadError(path, e.what());
    } catch (const std::bad_alloc&) {
        // What was read is freed by now, so the message can be made.
        throw TWorldMemoryError(path, "out of memory loading " + Quote(path));
    }
}

void SaveWorld(const std::string& path, const Flitters::TWorld& world, std::uint64_t step)
{
    if (step > MaxSavedStep)
        throw SaveError(path,
            "its step " + std::to_string(step) + " is beyond the largest a saved world holds, "
                + std::to_string(MaxSavedStep));
    if (path.empty() || !std::filesystem::path(path).has_filename())
        throw SaveError(path, "the name is not that of a file");
    try {
        // This object owns the temporary file. The SaveError thrown below is no TOutputFileError,
        // so it passes the handler, and the destructor removes the file.
        TOutputFile file(path, true);
        // Cleared so that an errno from earlier work is not reported as this write's.
        errno = 0;
        if (!WriteText(file.Fd(), world, step, EndsWith(path, ".gz")))
            throw SaveError(
                path, std::string("it cannot be written: ") + std::strerror(errno ? errno : EIO));
        file.Commit(false);
    } catch (const TOutputFileError& e) {
        throw SaveError(path, "it " + e.Reason());
    }
}

// Making a TOutputFile runs its checks without truncating the target. Stale temporary files are
// left alone here, as removeStale stays false.
void CheckSaveTarget(const std::string& path)
{
    if (path.empty() || !std::filesystem::path(path).has_filename())
        throw SaveError(path, "the name is not that of a file");
    try {
        TOutputFile file(path);
        file.Discard();
    } catch (const TOutputFileError& e) {
        throw SaveError(path, "it " + e.Reason());
    }
}

} // namespace Store
