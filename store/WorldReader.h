// Reading a saved-world document (see WorldJson.h) in one pass over its bytes, in time and
// memory that grow with the world alone: the world's slots go straight into its lists.
#pragma once

#include "ByteSource.h"
#include "WorldJson.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Store {

// The largest world a saved-world file holds: the runner's largest counts and garden. A file
// with more entries in a list, or a wider or taller garden, is refused.
constexpr std::size_t MaxSlots = 1000000;
constexpr std::int32_t MaxSide = 10000;

// Reads a saved-world document from source. The world's counts come from its arrays;
// everything the step keeps between calls is left to be rebuilt. A document with several
// faults is refused for the first of: its JSON (in the order of the text), its format and
// version, then its members in the order of the saved layout. Throws TWorldTextError, or
// TSourceError from the source.
TSavedWorld ReadWorld(TByteSource& source);

// The same, from a text in memory.
TSavedWorld ParseWorld(std::string_view text);

} // namespace Store
