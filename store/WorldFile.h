// Saved worlds on disk: one JSON document per world (see WorldJson.h), written atomically,
// plain or, for a name ending in ".gz", gzip-compressed.
#pragma once

#include "WorldJson.h"
#include "WorldReader.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace Store {

// A world's text longer than this is refused (a compressed file's, once inflated). The saver
// writes at most about 270 MB, for MaxSlots flitters and food items with the longest numbers;
// the rest leaves room for a file laid out by hand, with line breaks and indents.
constexpr std::uint64_t MaxWorldFileBytes = std::uint64_t { 512 } << 20;
constexpr char MaxWorldFileText[] = "512 MiB";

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

// A load that ran out of memory; the message is "out of memory loading "PATH"".
class TWorldMemoryError : public TWorldFileError {
public:
    using TWorldFileError::TWorldFileError;
};

// Reads the world saved in path, plain or gzip-compressed (told by its first bytes), in one
// pass over it. Anything but a regular file (a directory, a pipe, a device) is refused without
// waiting for it. Check is called between pieces of the file (every 64 KiB): what it throws
// ends the load and reaches the caller. Throws TWorldFileError, TWorldMemoryError when memory
// runs out.
TSavedWorld LoadWorld(const std::string& path, const std::function<void()>& check = {});

// Writes the world at the given step to path: into a temporary file beside it, synced, then
// renamed over it, so path always holds a whole world (the old one until the rename). An
// existing path is opened for writing as the shell's > would first, so that the kernel's checks
// apply: a symbolic link is followed only where the kernel lets this user follow it to a file
// this user may write, and what it points at is then replaced, the link kept. Temporary files
// of path's own pattern that a killed writer left beside it are removed. Throws
// TWorldFileError, leaving path as it was, also for a step beyond MaxSavedStep.
void SaveWorld(const std::string& path, const Flitters::TWorld& world, std::uint64_t step);

// Throws the TWorldFileError that SaveWorld would throw for path before writing anything (a
// directory, no regular file, a link that may not be followed, a missing or unwritable
// directory); nothing it tries is left behind.
void CheckSaveTarget(const std::string& path);

} // namespace Store
