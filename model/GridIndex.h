// The spatial index for any counts, at a flat cost per slot:
// - the garden cut into square tiles, each with two short lists of the slots on it, one of
//   food items and one of flitters, held in blocks of four lanes of one cache line each (a
//   tile's first blocks side by side, further ones from a pool). The searches scan the tiles
//   of growing boxes; a lane scan has no branch, unused lanes lie far outside the garden.
//   A move within a tile rewrites a lane; a move to another tile takes the tile's last entry
//   into the gap. Occupancy is asked of the two lists of the cell's tile;
// - each flitter's last nearest food item, which bounds the box of its next search;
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
        return Inside(x, y) ? TileHolds(TileOf(x, y), x, y) : OutsideHeld(x, y);
    }
    int NearestFood(std::int32_t x, std::int32_t y, std::int64_t bound) const;
    int NearestNeighbour(std::int32_t x, std::int32_t y, std::int64_t bound) const;
    int FittestFlitter();

    void FlitterMoved(int I, TCell cell) { Move(I, cell); }
    void FoodMoved(int J, TCell cell)
    {
        Move(FlitterSlots + J, cell);
        ClearFor = 0;
    }
    void HealthChanged(int I)
    {
        if (TreeBuilt)
            UpdateTree(I);
    }
    void TurnBegins(int I);

    std::size_t Bytes() const;
    // Frees what the index holds; the next Sync builds it again.
    void Release()
    {
        if (Built)
            *this = {};
    }

private:
    // Seven lanes of a tile's list: the cells of its slots from the tile's corner, in 16 bits,
    // and their numbers among the food items or among the flitters; lanes [0, used) are
    // slots, the others hold Unused. An eighth lane keeps the block's own state where a
    // search can never take it for a slot: x Unused, y the lanes used, number the list's next
    // block (-1 for none).
    static constexpr int Lanes = 7;
    struct alignas(64) TBlock {
        std::int16_t XY[16];
        std::int32_t Number[8];
        int Used() const { return XY[15]; }
        std::int32_t Next() const { return Number[7]; }
    };
    static_assert(sizeof(TBlock) == 64);

    void Rebuild();
    void Move(int slot, TCell cell);
    bool Inside(std::int32_t x, std::int32_t y) const
    {
        return static_cast<std::uint32_t>(x) < static_cast<std::uint32_t>(Width)
            && static_cast<std::uint32_t>(y) < static_cast<std::uint32_t>(Height);
    }
    std::size_t TileOf(std::int32_t x, std::int32_t y) const
    {
        return static_cast<std::size_t>(y >> TileShift) * TileColumns
            + static_cast<std::size_t>(x >> TileShift);
    }
    // A tile's first block of food items, and of flitters just after it.
    static std::size_t FoodHead(std::size_t tile) { return 2 * tile; }
    static std::size_t FlitterHead(std::size_t tile) { return 2 * tile + 1; }
    bool TileHolds(std::size_t tile, std::int32_t x, std::int32_t y) const;
    bool OutsideHeld(std::int32_t x, std::int32_t y) const;

    static TBlock EmptyBlock();
    void Place(int slot, TCell cell);
    void Remove(int slot);
    std::int32_t NewBlock();

    template <bool Food>
    std::uint64_t ScanNear(std::size_t b, std::int32_t x, std::int32_t y, std::int64_t bound,
        std::uint64_t best) const;
    template <bool Food>
    std::uint64_t ScanFar(std::size_t tile, std::int32_t x, std::int32_t y, std::int64_t bound,
        std::uint64_t best) const;
    template <bool Food, bool Near>
    std::uint64_t GrowBoxes(std::int32_t x, std::int32_t y, std::int64_t bound,
        std::int64_t reach, std::int64_t r, std::uint64_t best) const;
    template <bool Food>
    std::uint64_t SearchBoxes(std::int32_t x, std::int32_t y, std::int64_t bound,
        std::int64_t reach, std::int64_t r, std::uint64_t best) const;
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
    // Tiles of 2^TileShift cells a side; blocks [0, 2 * tiles) are the tiles' first ones.
    int TileShift = 0;
    std::size_t TileColumns = 0;
    std::size_t TileRows = 0;
    std::vector<TBlock> Blocks;
    std::int32_t FreeBlocks = -1; // pool blocks not in use, linked through Next
    std::vector<std::int32_t> LaneOf; // each inside slot's block * 8 + lane
    std::int32_t FirstReach = 1; // box half-width a search without a hint starts with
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
