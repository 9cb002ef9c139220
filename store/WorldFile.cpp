#include "WorldFile.h"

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

    bool WriteAll(int fd, const std::string& text)
    {
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    // The umask can only be read by setting it. It is read once, before saves from several
    // threads could see it changed.
    mode_t ProcessUmask()
    {
        static const mode_t mask = [] {
            const mode_t m = ::umask(0);
            ::umask(m);
            return m;
        }();
        return mask;
    }

} // namespace

TSavedWorld LoadWorld(const std::string& path)
{
    TDescriptor file { ::open(path.c_str(), O_RDONLY | O_CLOEXEC) };
    if (file.Fd < 0)
        throw LoadError(path, std::string("it cannot be read: ") + std::strerror(errno));
    struct stat info { };
    if (::fstat(file.Fd, &info) != 0)
        throw LoadError(path, std::string("it cannot be read: ") + std::strerror(errno));
    if (S_ISDIR(info.st_mode))
        throw LoadError(path, "it is a directory");
    if (S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) > MaxWorldFileBytes)
        throw LoadError(path, "it is larger than 64 MiB");
    // Read to the end, but never past the limit (a pipe or a growing file has no size).
    std::string text;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(file.Fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw LoadError(path, std::string("it cannot be read: ") + std::strerror(errno));
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > MaxWorldFileBytes)
            throw LoadError(path, "it is larger than 64 MiB");
    }
    try {
        return ParseWorld(text);
    } catch (const TWorldTextError& e) {
        throw LoadError(path, e.what());
    }
}

void SaveWorld(const std::string& path, const Flitters::TWorld& world, std::uint64_t step)
{
    std::filesystem::path target(path);
    if (path.empty() || !target.has_filename())
        throw SaveError(path, "the name is not that of a file");
    struct stat info { };
    bool exists = ::lstat(path.c_str(), &info) == 0;
    // Follow links to what they point at, which is replaced; the links stay.
    for (int links = 0; exists && S_ISLNK(info.st_mode); ++links) {
        std::error_code error;
        const std::filesystem::path next = std::filesystem::read_symlink(target, error);
        if (error || links == 40)
            throw SaveError(path, "its symbolic link cannot be followed");
        target = next.is_absolute() ? next : target.parent_path() / next;
        exists = ::lstat(target.c_str(), &info) == 0;
    }
    if (!target.has_filename())
        throw SaveError(path, "its symbolic link does not name a file");
    if (exists && S_ISDIR(info.st_mode))
        throw SaveError(path, "it is a directory");
    // Renaming over a device or a pipe would replace it with a plain file.
    if (exists && !S_ISREG(info.st_mode))
        throw SaveError(path, "it is not a regular file");

    const std::string text = WorldText(world, step);
    // A hidden name beside the target, so that the rename stays on one file system.
    std::string hidden = ".";
    hidden += target.filename().string();
    hidden += ".XXXXXX";
    const std::string name = (target.parent_path() / hidden).string();
    std::vector<char> temp(name.begin(), name.end());
    temp.push_back('\0');
    TDescriptor file { ::mkstemp(temp.data()) };
    if (file.Fd < 0)
        throw SaveError(
            path, std::string("no file can be created beside it: ") + std::strerror(errno));
    const std::string tempPath = temp.data();
    // mkstemp makes the file private: give it the mode of the file it replaces, or that of a
    // newly created file.
    mode_t mode = info.st_mode & 07777;
    if (!exists)
        mode = 0666 & ~ProcessUmask();
    int error = 0;
    errno = 0;
    if (::fchmod(file.Fd, mode) != 0 || !WriteAll(file.Fd, text) || ::fsync(file.Fd) != 0)
        error = errno ? errno : EIO;
    if (::close(file.Fd) != 0 && error == 0)
        error = errno;
    file.Fd = -1;
    if (error == 0 && ::rename(tempPath.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(tempPath.c_str());
        throw SaveError(path, std::string("it cannot be written: ") + std::strerror(error));
    }
}

} // namespace Store
