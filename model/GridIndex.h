// The spatial index for any counts, at a flat cost per slot:
// - occupancy: one bit per garden cell where the garden is small (up to 2^23 cells) or crowded
//   (up to 128 cells a slot), never past 2^27 cells; a sparse garden asks the cell table alone;
// - a cell table (open addressing) from each held cell to the list of slots on it, which
//   names the slots next to a flitter and keeps the bits true when slots share a cell;
// - the food items sorted into square buckets (rebuilt after food moved), searched in growing
//   boxes for the nearest item;
// - a tournament tree of the flitters' healths for the fittest, built at the first birth of a
//   step and brought up to date on each change of health.
// Slots outside the garden (only a hand-made world has them) are kept in a list that every
// question also scans. Memory: at most 64 bytes per slot and one bit per cell.
#pragma once

#include "SpatialIndex.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace Flitters {

class TGridIndex {
public:
    // True when the world's counts and garden are within what the index can hold.
    static bool Serves(const TWorld& world);

    // Binds the index to the world and brings it up to date with the world's slots: rebuilt
    // when the counts or the garden changed, slot by slot when slots were moved from outside.
    void Sync(TWorld& world);

    bool Occupied(std::int32_t x, std::int32_t y) const
    {
        return Inside(x, y) ? CellHeld(CellOf(x, y)) : OutsideHeld(x, y);
    }
    int NearestFood(std::int32_t x, std::int32_t y, std::int64_t bound) const;
    int NearestNeighbour(std::int32_t x, std::int32_t y, std::int64_t bound) const;
    int FittestFlitter();

    void FlitterMoved(int I, TCell cell) { Move(I, cell); }
    void FoodMoved(int J, TCell cell)
    {
        Move(FlitterSlots + J, cell);
        FoodSorted = false;
        ClearFor = 0;
    }
    void HealthChanged(int I)
    {
        if (TreeBuilt)
            UpdateTree(I);
    }
    void TurnBegins(int I) { Asker = I; }

    std::size_t Bytes() const;
    // Frees what the index holds; the next Sync builds it again.
    void Release()
    {
        if (Built)
            *this = {};
    }

private:
    struct TFoodEntry {
        std::int32_t X, Y, J;
    };

    void Rebuild();
    void Move(int slot, TCell cell);
    bool Inside(std::int32_t x, std::int32_t y) const
    {
        return static_cast<std::uint32_t>(x) < static_cast<std::uint32_t>(Width)
            && static_cast<std::uint32_t>(y) < static_cast<std::uint32_t>(Height);
    }
    std::uint64_t CellOf(std::int32_t x, std::int32_t y) const
    {
        return static_cast<std::uint64_t>(y) * static_cast<std::uint64_t>(Width)
            + static_cast<std::uint64_t>(x);
    }
    bool Bit(std::uint64_t c) const { return (Bits[c >> 6] >> (c & 63)) & 1; }
    bool OutsideHeld(std::int32_t x, std::int32_t y) const;
    bool CellHeld(std::uint64_t c) const { return UseBits ? Bit(c) : Find(c) != NotFound; }

    // The cell table: one entry for each held cell, naming the first of the slots on it, which
    // are linked through NextOnCell and PrevOnCell.
    static constexpr std::size_t NotFound = ~std::size_t { 0 };
    std::size_t Home(std::uint64_t c) const;
    std::size_t Find(std::uint64_t c) const;
    void Insert(std::uint64_t c, int slot);
    void EraseAt(std::size_t i);
    // The lowest slot in [first, last) on cell c, or -1.
    int LowestOnCell(std::uint64_t c, int first, int last) const;
    void Place(int slot, TCell cell);
    void Remove(int slot);

    void SortFood() const;
    template <bool Inside>
    std::uint64_t ScanBuckets(std::int32_t x, std::int32_t y, std::int64_t bx0, std::int64_t bx1,
        std::int64_t by0, std::int64_t by1, std::int64_t bound, std::uint64_t best) const;
    std::uint64_t NearbyKey(std::int32_t x, std::int32_t y, int first, int last,
        bool offRowAndColumn, std::int64_t bound, std::uint64_t best) const;
    std::uint64_t OutsideNearest(std::int32_t x, std::int32_t y, int first, int last,
        bool offRowAndColumn, std::uint64_t best) const;

    std::uint64_t TreeKey(int I) const;
    void BuildTree();
    void UpdateTree(int I);

    TWorld* World = nullptr;
    bool Built = false;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    int FlitterSlots = 0;
    int FoodSlots = 0;
    std::vector<TCell> At; // the cell of each slot, flitters then food, as the index holds it
    std::vector<int> Outside; // slots outside the garden
    bool UseBits = false;
    std::vector<std::uint64_t> Bits;
    std::vector<std::uint64_t> Table; // cell << SlotBits | first slot, or Empty
    std::vector<std::int32_t> NextOnCell; // -1 ends a cell's list
    std::vector<std::int32_t> PrevOnCell;
    int TableShift = 64;
    // Food buckets of 2^FoodShift cells a side, each a run of FoodItems from FoodStart.
    int FoodShift = 0;
    std::int64_t BucketColumns = 0;
    std::int64_t BucketRows = 0;
    std::int32_t FirstReach = 1; // box half-width the food search starts with
    mutable bool FoodSorted = false;
    mutable std::vector<std::uint32_t> FoodStart;
    mutable std::vector<TFoodEntry> FoodItems;
    // Each flitter's last nearest food item's cell (NoHint for none): where its next search
    // starts. The item may have moved since; the search then widens as without a hint.
    static constexpr TCell NoHint { std::numeric_limits<std::int32_t>::min(),
        std::numeric_limits<std::int32_t>::min() };
    int Asker = -1; // the flitter whose turn it is, -1 outside a step
    mutable std::vector<TCell> Hints;
    // Every food item is at a squared distance of ClearFor or more from ClearFrom, the cell of
    // the last search with a bound past the touch bound, until food moves: after a move of
    // one cell the touching question is often answered from that alone.
    mutable TCell ClearFrom;
    mutable std::int64_t ClearFor = 0;
    bool TreeBuilt = false;
    std::vector<std::uint64_t> Tree; // [N, 2N): one key per flitter; [1, N): maxima
};

static_assert(SpatialIndex<TGridIndex>);

namespace Rules {
    // Compiled with the index (GridIndex.cpp).
    template <SpatialIndex Index> void SetUp(TWorld&, Index&);
    template <SpatialIndex Index> void Step(TWorld&, Index&);
    template <SpatialIndex Index> TCell FreePlace(TWorld&, const Index&);
    extern template void SetUp<TGridIndex>(TWorld&, TGridIndex&);
    extern template void Step<TGridIndex>(TWorld&, TGridIndex&);
    extern template TCell FreePlace<TGridIndex>(TWorld&, const TGridIndex&);
} // namespace Rules

} // namespace Flitters
