#include "OutputFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Engine {

TOutputFile::TOutputFile(std::string path) : Path(std::move(path))
{
    const auto fail
        = [&](const std::string& why) { return TOutputFileError("\"" + Path + "\" " + why); };
    std::filesystem::path target(Path);
    if (!target.has_filename())
        throw fail("names a directory");
    struct stat info { };
    const bool exists = ::lstat(Path.c_str(), &info) == 0;
    if (exists && S_ISLNK(info.st_mode)) {
        // Replace what the link points at and keep the link.
        std::error_code error;
        target = std::filesystem::canonical(target, error);
        if (error || ::stat(target.c_str(), &info) != 0)
            throw fail("is a broken symbolic link");
    }
    if (exists && S_ISDIR(info.st_mode))
        throw fail("is a directory");
    // Renaming over a device or a pipe would replace it with a plain file.
    if (exists && !S_ISREG(info.st_mode))
        throw fail("is not a regular file; redirect stdout to write to it");
    Path = target.string();
    // A hidden name beside the target: the rename stays within one file system.
    std::string hidden = ".";
    hidden += target.filename().string();
    hidden += ".XXXXXX";
    const std::string name = (target.parent_path() / hidden).string();
    std::vector<char> temp(name.begin(), name.end());
    temp.push_back('\0');
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        throw fail(std::string("cannot have a file created beside it: ") + std::strerror(errno));
    TempPath = temp.data();
    // mkstemp makes the file private: give it the mode of the file it replaces, or the mode a
    // newly created file would have.
    mode_t mode = info.st_mode & 07777;
    if (!exists) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
    File = ::fdopen(fd, "w");
    if (!File) {
        const int error = errno;
        ::close(fd);
        ::unlink(TempPath.c_str());
        throw fail(std::string("cannot have a file created beside it: ") + std::strerror(error));
    }
}

TOutputFile::~TOutputFile()
{
    Discard();
}

void TOutputFile::Commit()
{
    if (!File)
        throw TOutputFileError("the output file is already closed");
    int error = 0;
    if (std::fflush(File) != 0 || std::ferror(File))
        error = errno ? errno : EIO;
    else if (::fsync(::fileno(File)) != 0)
        error = errno;
    if (std::fclose(File) != 0 && error == 0)
        error = errno;
    File = nullptr;
    if (error == 0 && ::rename(TempPath.c_str(), Path.c_str()) != 0)
        error = errno;
    if (error == 0) {
        TempPath.clear();
        return;
    }
    const std::string message = "cannot write \"" + Path + "\": " + std::strerror(error);
    Discard();
    throw TOutputFileError(message);
}

void TOutputFile::Discard()
{
    if (File) {
        std::fclose(File);
        File = nullptr;
    }
    if (!TempPath.empty()) {
        ::unlink(TempPath.c_str());
        TempPath.clear();
    }
}

} // namespace Engine
