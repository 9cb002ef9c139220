// The keys a nearest search of the grid index keeps: the squared distance (held below 2^31)
// above the slot's number, so that the least key is the nearest and, among equals, the first.
#pragma once

#include <algorithm>
#include <cstdint>

namespace Flitters {

// Squared distances a key holds; a search with a larger bound is left to the scan.
constexpr std::int64_t MaxSearchBound = std::int64_t { 1 } << 31;

// The key of slot number index at squared distance d, capped at the search's bound.
inline std::uint64_t SearchKey(std::int64_t d, std::int64_t bound, std::uint64_t index)
{
    return (static_cast<std::uint64_t>(std::min(d, bound)) << 32) | index;
}
// A key no slot within the bound is above: the bound with the largest number.
inline std::uint64_t NoneFound(std::int64_t bound)
{
    return (static_cast<std::uint64_t>(bound) << 32) | 0xffffffffu;
}
// The number a key holds when it is below the bound; -1 otherwise.
inline int Found(std::uint64_t key, std::int64_t bound)
{
    return static_cast<std::int64_t>(key >> 32) < bound ? static_cast<int>(key & 0xffffffffu) : -1;
}

} // namespace Flitters
