// A world as JSON text: the members a trace row shows of it, and the whole saved document
// (the trace's members plus the garden, the parameters and knobs, the step, the individuals and
// the random source).
#pragma once

#include "Flitters.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Store {

inline constexpr char FormatName[] = "aflitters-world";
// The version written; files of OldestFormatVersion on are read. Version 2 added
// "written_by", the program version that wrote the file, the individuals (their ids,
// ancestry, births and life counters, and the next id) and the rules' knobs. Version 1 files
// are still read: their flitters are numbered 1 to N in slot order as a set-up numbers them,
// and the knobs are the defaults.
inline constexpr int FormatVersion = 2;
inline constexpr int OldestFormatVersion = 1;

// Appends "step_count", "food_centre", "flitters" and "food" as JSON members, separated by
// ", ", with nothing before the first or after the last. Whole numbers in decimal, reals as
// the shortest decimal that reads back the same double.
void AppendWorldMembers(std::string& out, const Flitters::TWorld& world);

// A world with the step it was saved at (steps since its set-up, as rows number them).
struct TSavedWorld {
    Flitters::TWorld World;
    std::uint64_t Step = 0;
    std::string WrittenBy; // "ALife Flitters <version>" that wrote it; empty in a version-1 file
};

// What a saved world's "written_by" says of this program.
std::string WrittenByThis();

// The saved-world document of a world at a step, one line ending in a newline.
std::string WorldText(const Flitters::TWorld& world, std::uint64_t step);
// The same document handed to out in pieces of about 64 KiB, in order, so that a large world
// is written without its whole text in memory.
void WriteWorld(const Flitters::TWorld& world, std::uint64_t step,
    const std::function<void(std::string_view)>& out);

// What is wrong with a text that is not a saved world; the message is one line.
class TWorldTextError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ParseWorld and ReadWorld (WorldReader.h) read the document back.

} // namespace Store
