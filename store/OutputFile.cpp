#include "OutputFile.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Store {

namespace {

    // The longest file name the file systems here take.
    constexpr std::size_t NameMax = 255;

    std::string ErrorText(int error)
    {
        return std::strerror(error);
    }

    // Creates a private file from a mkstemp pattern; -1 with errno on failure.
    int MakeTemporary(std::string& pattern)
    {
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0)
            pattern = name.data();
        return fd;
    }

    // The umask can only be read by setting it. It is read once, before files made from
    // several threads (the checkpoints of a sweep) could see it changed by each other.
    mode_t ProcessUmask()
    {
        static const mode_t mask = [] {
            const mode_t m = ::umask(0);
            ::umask(m);
            return m;
        }();
        return mask;
    }

    // Removes the files in dir named prefix + six characters of a temporary name that are
    // regular files of this user, at least a few seconds old, and held by no writer: a writer
    // keeps its temporary file locked, so an unlocked one was left by a writer that is gone.
    void RemoveStale(const std::filesystem::path& dir, const std::string& prefix)
    {
        std::error_code error;
        std::filesystem::directory_iterator entries(dir.empty() ? "." : dir, error), end;
        const auto now = std::chrono::system_clock::now();
        for (; !error && entries != end; entries.increment(error)) {
            const std::string name = entries->path().filename().string();
            if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
                continue;
            const int fd = ::open(
                entries->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (fd < 0)
                continue;
            struct stat opened {
            }, named {};
            const bool stale = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)
                && opened.st_uid == ::geteuid()
                && now - std::chrono::system_clock::from_time_t(opened.st_mtime)
                    >= std::chrono::seconds(5)
                && ::flock(fd, LOCK_EX | LOCK_NB) == 0
                && ::lstat(entries->path().c_str(), &named) == 0 && named.st_dev == opened.st_dev
                && named.st_ino == opened.st_ino;
            if (stale)
                ::unlink(entries->path().c_str());
            ::close(fd);
        }
    }

} // namespace

TOutputFile::TOutputFile(std::string path, bool removeStale) : Path(std::move(path)), Target(Path)
{
    const auto fail = [&](const std::string& why, bool notRegular = false) {
        return TOutputFileError("\"" + Path + "\" " + why, why, notRegular);
    };
    std::filesystem::path target(Path);
    if (!target.has_filename())
        throw fail("names a directory");
    struct stat info { };
    const bool exists = ::lstat(Path.c_str(), &info) == 0;
    if (exists && S_ISLNK(info.st_mode) && ::stat(Path.c_str(), &info) != 0)
        throw fail("is a broken symbolic link");
    if (exists && S_ISDIR(info.st_mode))
        throw fail("is a directory");
    // Renaming over a device or a pipe would replace it with a plain file.
    if (exists && !S_ISREG(info.st_mode))
        throw fail("is not a regular file", true);
    if (exists) {
        // As > opens it (a link followed by the kernel, with its checks), but not truncated;
        // O_NONBLOCK keeps a pipe put there meanwhile from blocking the open.
        TargetFd = ::open(Path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (TargetFd < 0)
            throw fail("cannot be opened for writing: " + ErrorText(errno));
        struct stat opened { };
        if (::fstat(TargetFd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(TargetFd);
            TargetFd = -1;
            throw fail("is not a regular file", true);
        }
        ::fcntl(TargetFd, F_SETFL, 0);
        info = opened;
        std::error_code error;
        const auto resolved = std::filesystem::canonical(target, error);
        if (!error)
            target = resolved;
    }
    Target = target.string();

    // A hidden name beside the target, so that the rename stays within one file system; a long
    // name is shortened to leave room for the mark and the six random characters.
    const std::string name = target.filename().string();
    // (Put together piece by piece: "." + a temporary trips a false -Wrestrict in GCC 12.)
    std::string hidden = ".";
    hidden.append(name, 0, NameMax - 8);
    if (removeStale)
        RemoveStale(target.parent_path(), hidden + ".");
    hidden += ".XXXXXX";
    TempPath = (target.parent_path() / hidden).string();
    TempFd = MakeTemporary(TempPath);
    TempBeside = TempFd >= 0;
    int error = errno;
    if (TempFd < 0 && TargetFd >= 0) {
        // The directory takes no new file, but the file can be written: the rows are gathered
        // elsewhere and written into it at the end.
        const char* dir = std::getenv("TMPDIR");
        TempPath
            = (std::filesystem::path(dir && *dir ? dir : "/tmp") / "aflitters-sim.XXXXXX").string();
        TempFd = MakeTemporary(TempPath);
    }
    if (TempFd < 0) {
        if (TargetFd >= 0)
            ::close(TargetFd);
        TargetFd = -1;
        TempPath.clear();
        throw fail("cannot have a file created beside it: " + ErrorText(error));
    }
    // mkstemp makes the file private: give it the mode of the file it replaces, or the mode a
    // newly created file would have.
    mode_t mode = info.st_mode & 07777;
    if (!exists)
        mode = 0666 & ~ProcessUmask();
    ::fchmod(TempFd, mode);
    // The lock tells a later writer that this temporary file is not stale.
    ::flock(TempFd, LOCK_EX | LOCK_NB);
}

TOutputFile::~TOutputFile()
{
    Discard();
}

int TOutputFile::CopyIntoTarget()
{
    if (::ftruncate(TargetFd, 0) != 0)
        return errno;
    const int in = ::open(TempPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    std::vector<char> buffer(std::size_t { 1 } << 20);
    int error = 0;
    for (off_t at = 0; error == 0;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n == 0)
            break;
        if (n < 0) {
            if (errno != EINTR)
                error = errno;
            continue;
        }
        for (ssize_t done = 0; done < n && error == 0;) {
            const ssize_t w = ::pwrite(TargetFd, buffer.data() + done, std::size_t(n - done), at);
            if (w > 0) {
                done += w;
                at += w;
            } else if (w == 0 || errno != EINTR) {
                error = w < 0 ? errno : EIO;
            }
        }
    }
    ::close(in);
    if (error == 0 && ::fsync(TargetFd) != 0)
        error = errno;
    return error;
}

void TOutputFile::Commit(bool keepOnFailure)
{
    if (TempFd < 0)
        throw TOutputFileError("the output file is already closed", "is already closed");
    int error = 0;
    if (::fsync(TempFd) != 0)
        error = errno;
    if (::close(TempFd) != 0 && error == 0)
        error = errno;
    TempFd = -1;
    const char* doing = "sync";
    if (error == 0 && TempBeside) {
        doing = "rename";
        if (::rename(TempPath.c_str(), Target.c_str()) == 0) {
            TempPath.clear();
            Discard();
            return;
        }
        error = errno;
    }
    // A rename that is not allowed, or no temporary beside the file: the rows go into the file
    // opened at the start.
    if ((error == 0 || error == EACCES || error == EPERM || error == EXDEV) && TargetFd >= 0) {
        doing = "write";
        error = CopyIntoTarget();
        if (error == 0) {
            Discard();
            return;
        }
    }
    const std::string why
        = std::string("cannot be replaced (") + doing + ": " + ErrorText(error) + ")";
    if (!keepOnFailure) {
        Discard();
        throw TOutputFileError("\"" + Path + "\" " + why, why);
    }
    // The rows of a finished sweep are never removed.
    const std::string message = "cannot put the rows in \"" + Path + "\" (" + doing + ": "
        + ErrorText(error) + "); they are kept in \"" + TempPath + "\"";
    TempPath.clear();
    Discard();
    throw TOutputFileError(message, why);
}

void TOutputFile::Discard()
{
    if (TempFd >= 0) {
        ::close(TempFd);
        TempFd = -1;
    }
    if (!TempPath.empty()) {
        ::unlink(TempPath.c_str());
        TempPath.clear();
    }
    if (TargetFd >= 0) {
        ::close(TargetFd);
        TargetFd = -1;
    }
}

} // namespace Store
