// Saved worlds on disk: one JSON document per world (see WorldJson.h), written atomically.
#pragma once

#include "WorldJson.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace Store {

// Files larger than this are refused unread.
constexpr std::uint64_t MaxWorldFileBytes = std::uint64_t { 64 } << 20;

// A world file that cannot be loaded or saved. The message is one line naming the file and
// what is wrong with it.
class TWorldFileError : public std::runtime_error {
public:
    TWorldFileError(std::string path, const std::string& message)
        : std::runtime_error(message), FilePath(std::move(path))
    {
    }
    const std::string& Path() const { return FilePath; }

private:
    std::string FilePath;
};

// Reads the world saved in path; throws TWorldFileError.
TSavedWorld LoadWorld(const std::string& path);

// Writes the world at the given step to path: into a temporary file beside it, synced, then
// renamed over it, so path always holds a whole world (the old one until the rename). A
// symbolic link is kept and what it points at replaced. Throws TWorldFileError, leaving path
// as it was.
void SaveWorld(const std::string& path, const Flitters::TWorld& world, std::uint64_t step);

} // namespace Store
