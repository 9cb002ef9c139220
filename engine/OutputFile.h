// A file written under a temporary name beside its place and renamed into place when complete.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>

namespace Engine {

// An output file that cannot be made or completed; the message is one line.
class TOutputFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TOutputFile {
public:
    // Creates the temporary file; throws TOutputFileError, saying "PATH" and why, when it
    // cannot.
    explicit TOutputFile(std::string path);
    // Removes the temporary file unless it was committed.
    ~TOutputFile();
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    std::FILE* Stream() const { return File; }
    const std::string& TemporaryPath() const { return TempPath; }

    // Flushes and syncs the file and renames it over the path. Throws TOutputFileError on
    // failure, after removing the temporary file; the path is then left as it was.
    void Commit();
    // Removes the temporary file; the path is left as it was.
    void Discard();

private:
    std::string Path;
    std::string TempPath;
    std::FILE* File = nullptr;
};

} // namespace Engine
