/*
 * Writes output so that the target path changes only when the file is finished: the constructor
 * opens a temporary file beside it, the caller writes through the stream and Commit renames it.
 * File and TempPath record what is left to undo: a null File is closed, an empty TempPath has
 * nothing to remove. Discard goes by both, so it may be repeated, and the destructor can call it
 * after a commit.
 */
#include "OutputFile.h"

#include "Sim.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Sim {

TOutputFile::TOutputFile(std::string path) : Path(std::move(path))
{
    const auto fail = [&](const std::string& why) {
        return TUsageError("--output takes a file in an existing, writable directory; " + why);
    };
    const std::filesystem::path target(Path);
    if (!target.has_filename())
        throw fail("\"" + Path + "\" names a directory");
    struct stat info { };
    if (::stat(Path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        throw fail("\"" + Path + "\" is a directory");
    // A hidden name beside the target: the rename stays within one file system.
    const std::string name
        = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    // mkstemp overwrites the X's in place, so it needs a writable copy with its own terminator.
    std::vector<char> temp(name.begin(), name.end());
    temp.push_back('\0');
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        throw fail("cannot create a file beside \"" + Path + "\": " + std::strerror(errno));
    TempPath = temp.data();
    // mkstemp makes the file private; give it the mode a newly created file would have.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    File = ::fdopen(fd, "w");
    if (!File) {
        // A throwing constructor gets no destructor call, so the cleanup is done here. errno is
        // saved first, as close and unlink may change it.
        const int error = errno;
        ::close(fd);
        ::unlink(TempPath.c_str());
        throw fail("cannot open \"" + TempPath + "\": " + std::strerror(error));
    }
}

TOutputFile::~TOutputFile()
{
    Discard();
}

std::string TOutputFile::Commit()
{
    if (!File)
        return "the output file is already closed";
    int error = 0;
    if (std::fflush(File) != 0 || std::ferror(File))
        error = errno ? errno : EIO;
    else if (::fsync(::fileno(File)) != 0)
        error = errno;
    // The stream is closed even after an error, but the first error is kept for the message.
    if (std::fclose(File) != 0 && error == 0)
        error = errno;
    File = nullptr;
    if (error == 0 && ::rename(TempPath.c_str(), Path.c_str()) != 0)
        error = errno;
    if (error == 0) {
        // Nothing is left under the temporary name, so a later Discard must not unlink it.
        TempPath.clear();
        return {};
    }
    const std::string message = "cannot write \"" + Path + "\": " + std::strerror(error);
    Discard();
    return message;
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

} // namespace Sim
