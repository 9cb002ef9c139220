/*
 * Keeps slots in a plain list and answers by linear scan; a slot's food flag must be the same in
 * Add and Remove, or the food count drifts.
 */
#include "OutsideSlots.h"

#include "SearchKey.h"
#include "SpatialIndex.h"

#include <algorithm>

namespace Flitters {

void TOutsideSlots::Add(int slot, TCell cell, bool food)
{
    Slots.push_back({ slot, cell });
    FoodCount += food;
}

void TOutsideSlots::Remove(int slot, bool food)
{
    // The slot must be listed: otherwise find_if returns end(), which erase must not be given.
    Slots.erase(std::find_if(
        Slots.begin(), Slots.end(), [slot](const TSlot& s) { return s.Slot == slot; }));
    FoodCount -= food;
}

bool TOutsideSlots::Holds(std::int32_t x, std::int32_t y) const
{
    for (const TSlot& s : Slots)
        if (s.Cell.X == x && s.Cell.Y == y)
            return true;
    return false;
}

std::uint64_t TOutsideSlots::Nearest(std::int32_t x, std::int32_t y, int first, int last,
    bool offRowAndColumn, std::uint64_t best) const
{
    // The squared distance is a key's upper 32 bits, so a best of 2 << 32 gives bound 2; it stays
    // fixed while best shrinks.
    const std::int64_t bound = static_cast<std::int64_t>(best >> 32);
    for (const TSlot& s : Slots) {
        if (s.Slot < first || s.Slot >= last)
            continue;
        const TCell c = s.Cell;
        if (offRowAndColumn && (c.X == x || c.Y == y))
            continue;
        best = std::min(
            best, SearchKey(SquaredDistance(x, y, c.X, c.Y), bound, std::uint64_t(s.Slot - first)));
    }
    return best;
}

} // namespace Flitters
