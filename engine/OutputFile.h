// A file written under a temporary name and put in place when complete, so that a sweep that
// fails or is stopped leaves the old file as it was, and one that finished never loses its rows.
#pragma once

#include <stdexcept>
#include <string>

namespace Engine {

// An output file that cannot be opened or completed; the message is one line.
class TOutputFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TOutputFile {
public:
    // Opens an existing FILE for writing as the shell's > would, without truncating it, so that
    // the kernel's checks apply (permission to write the file, protected symbolic links), and
    // creates the temporary file beside it (or, where its directory takes no new file, in
    // TMPDIR). Throws TOutputFileError, saying "PATH" and why, when FILE cannot be written: a
    // directory, no regular file, a broken link, a missing or unwritable directory.
    explicit TOutputFile(std::string path);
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
    // temporary file is then kept and the message names it.
    void Commit();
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

} // namespace Engine
