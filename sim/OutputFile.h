// A file written under a temporary name beside its place and renamed into place when complete.
#pragma once

#include <cstdio>
#include <string>

namespace Sim {

class TOutputFile {
public:
    // Creates the temporary file; throws TUsageError naming --output when it cannot.
    explicit TOutputFile(std::string path);
    // Removes the temporary file unless it was committed.
    ~TOutputFile();
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    std::FILE* Stream() const { return File; }
    const std::string& TemporaryPath() const { return TempPath; }

    // Flushes and syncs the file and renames it over the path. Returns an error message, or
    // "" on success; on failure the temporary file is removed and the path left as it was.
    std::string Commit();
    // Removes the temporary file; the path is left as it was.
    void Discard();

private:
    std::string Path;
    std::string TempPath;
    std::FILE* File = nullptr;
};

} // namespace Sim
