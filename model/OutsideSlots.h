// The slots of the grid index that stand outside the garden, where no tile holds them: only a
// hand-made world has any. Every question scans them all beside the tiles.
#pragma once

#include "Flitters.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Flitters {

class TOutsideSlots {
public:
    void Clear()
    {
        Slots.clear();
        FoodCount = 0;
    }
    // Slot (flitters first, then food items) now stands on cell, outside the garden.
    void Add(int slot, TCell cell, bool food);
    // Slot, one of those added, has left.
    void Remove(int slot, bool food);

    bool Empty() const { return Slots.empty(); }
    // Food items among them: while there are any, no clear circle holds.
    int Food() const { return FoodCount; }
    // Some slot outside stands on (x, y).
    bool Holds(std::int32_t x, std::int32_t y) const;
    // The least of best and the search keys (SearchKey.h) of the slots outside numbered
    // [first, last), by their number less first, with best's squared distance as the bound;
    // with offRowAndColumn those on the row or the column of (x, y) do not count.
    std::uint64_t Nearest(std::int32_t x, std::int32_t y, int first, int last, bool offRowAndColumn,
        std::uint64_t best) const;

    std::size_t Bytes() const { return Slots.capacity() * sizeof(TSlot); }

private:
    struct TSlot {
        int Slot;
        TCell Cell;
    };
    std::vector<TSlot> Slots;
    int FoodCount = 0;
};

} // namespace Flitters
