// Reading a saved-world document (see WorldJson.h) in one pass over its bytes, in time and
// memory that grow with the world alone: the world's slots go straight into its lists.
#pragma once

#include "ByteSource.h"
#include "WorldJson.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Store {

// The largest world a saved-world file holds: the largest counts and garden a world may have.
// A file with more entries in a list, or a wider or taller garden, is refused.
constexpr std::size_t MaxSlots = static_cast<std::size_t>(Flitters::CountRange.High);
constexpr std::int32_t MaxSide = Flitters::SideRange.High;
// The largest step a saved world holds.
constexpr std::uint64_t MaxSavedStep = 9223372036854775807u;

// Reads a saved-world document from source. The world's counts come from its arrays;
// everything the step keeps between calls is left to be rebuilt. A document with several
// faults is refused for the first of: its JSON (in the order of the text), its format and
// version, then its members in the order of the saved layout. Throws TWorldTextError, or
// TSourceError from the source.
TSavedWorld ReadWorld(TByteSource& source);

// The same, from a text in memory.
TSavedWorld ParseWorld(std::string_view text);

} // namespace Store
