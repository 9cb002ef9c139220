// A file written under a temporary name and put in place when complete, so that a sweep that
// fails or is stopped leaves the old file as it was, and one that finished never loses its rows.
#pragma once

#include <stdexcept>
#include <string>

namespace Store {

// An output file that cannot be opened or completed; the message is one line, "PATH" and
// the reason.
class TOutputFileError : public std::runtime_error {
public:
    TOutputFileError(const std::string& message, std::string reason, bool notRegular = false)
        : std::runtime_error(message), Why(std::move(reason)), NotRegularFile(notRegular)
    {
    }
    // What is wrong, without the name: "is a directory", "cannot be opened for writing: ...".
    const std::string& Reason() const { return Why; }
    // The name is that of something other than a regular file (a pipe, a device).
    bool NotRegular() const { return NotRegularFile; }

private:
    std::string Why;
    bool NotRegularFile;
};

class TOutputFile {
public:
    // Opens an existing FILE for writing as the shell's > would, without truncating it, so that
    // the kernel's checks apply (permission to write the file, protected symbolic links), and
    // creates the temporary file beside it (or, where its directory takes no new file, in
    // TMPDIR). The temporary file stays locked while this object holds it. With removeStale,
    // temporary files of FILE's own pattern beside it that no writer holds any longer (left by
    // a process that was killed) are removed first. Throws TOutputFileError, saying "PATH" and
    // why, when FILE cannot be written: a directory, no regular file, a broken link, a missing
    // or unwritable directory.
    explicit TOutputFile(std::string path, bool removeStale = false);
    // Removes the temporary file unless it was committed or kept.
    ~TOutputFile();
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    // Where the rows go until Commit.
    int Fd() const { return TempFd; }
    const std::string& TemporaryPath() const { return TempPath; }

    // Syncs the rows and renames them over FILE; where that is not allowed (a sticky directory
    // and another user's file, a directory that takes no new file) they are written into the
    // FILE opened at the start instead. Throws TOutputFileError when neither works; the
    // temporary file is then kept and the message names it, or, without keepOnFailure,
    // removed.
    void Commit(bool keepOnFailure = true);
    // Removes the temporary file; FILE is left as it was.
    void Discard();

private:
    int CopyIntoTarget(); // 0, or the error

    std::string Path; // as given
    std::string Target; // the file to replace, links resolved
    std::string TempPath;
    int TargetFd = -1; // FILE opened as > would open it, when it exists
    int TempFd = -1;
    bool TempBeside = false; // in the target's directory, so that a rename can put it in place
};

} // namespace Store
