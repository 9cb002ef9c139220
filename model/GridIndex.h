// The spatial index for any counts, at a flat cost per slot:
// - the garden cut into square tiles, each with two short lists of the slots on it, one of
//   food items and one of flitters, held in blocks of seven lanes of one cache line each (a
//   tile's first blocks side by side, further ones, always full, from a pool). A list is
//   scanned eight lanes at once in 16-bit differences; unused lanes lie beyond every tile.
//   The searches scan the tiles of growing boxes. A move within a tile rewrites a lane, a
//   move to another tile takes an entry of the first block into the gap; occupancy is asked
//   of the two lists of the cell's tile;
// - each flitter's clear circle (TCircle): the food item its last full search found, and how
//   far every other item lay from where it searched. Most steps the circle alone shows that
//   the item is still the nearest; food that lands inside a circle shrinks it, a circle tells
//   nothing while its item is away from where it was found, and it ends when its flitter
//   strays;
// - a tournament tree of the flitters' healths for the fittest, built at the first birth and
//   brought up to date on each change of health but ageing (see Raised), kept from step to
//   step.
// Slots outside the garden (only a hand-made world has them) are kept in a list that every
// question also scans. Memory: at most 64 bytes per slot and one bit per cell.
#pragma once

#include "SpatialIndex.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    int NearestFood(std::int32_t x, std::int32_t y, std::int64_t bound) const
    {
        // The step's two questions, answered where they can be from what the last search
        // left: by the asker's clear circle, and the touching question after a move of one
        // cell also by the distance every item was at from the cell searched last.
        const bool touching = bound > 0 && bound <= TouchBound;
        if (bound != SearchBound && !touching)
            return SearchFood(x, y, bound);
        // Within one cell of a cell that every item is sqrt(10) or farther from, every item is
        // farther than sqrt(10) - sqrt(2) > sqrt(3): none touches.
        if (touching && ClearFor >= ClearOfTouch && Within(std::int64_t { x } - ClearFrom.X, 1)
            && Within(std::int64_t { y } - ClearFrom.Y, 1))
            return -1;
        if (Asker < 0)
            return SearchFood(x, y, bound);
        // Near the centre of a circle whose item still stands where it was found, every other
        // item lies farther than sqrt(Clear) - sqrt(drift) from here. The centre and the item
        // are inside and near each other, and here is near the centre: no difference
        // overflows.
        const TCircle& c = Circles[std::size_t(Asker)];
        const std::int64_t fx = std::int64_t { x } - c.From.X, fy = std::int64_t { y } - c.From.Y;
        if (c.J < 0 || !Within(fx, MaxDrift) || !Within(fy, MaxDrift)
            || World->Food[std::size_t(c.J)].X != c.Item.X
            || World->Food[std::size_t(c.J)].Y != c.Item.Y)
            return SearchFood(x, y, bound);
        const std::int64_t ix = std::int64_t { x } - c.Item.X, iy = std::int64_t { y } - c.Item.Y;
        const std::int64_t drift = fx * fx + fy * fy, own = ix * ix + iy * iy;
        if (!touching) {
            // When that is more than the item's own distance, it is still the nearest, and the
            // only one.
            const std::int64_t room = c.Clear - own - drift;
            if (room > 0 && room * room > 4 * own * drift) {
                ClearFrom = { x, y };
                ClearFor = own;
                return c.J;
            }
        } else {
            // When that is sqrt(bound) or more, only the circle's item can be that near.
            const std::int64_t room = c.Clear - drift - bound;
            if (room >= 0 && room * room >= 4 * drift * bound)
                return own < bound ? c.J : -1;
        }
        return SearchFood(x, y, bound);
    }
    int NearestNeighbour(std::int32_t x, std::int32_t y, std::int64_t bound) const;
    int FittestFlitter();

    void FlitterMoved(int I, TCell cell)
    {
        TCircle& c = Circles[std::size_t(I)];
        const bool inside = Inside(cell.X, cell.Y);
        // A circle holds only while its flitter stays near its centre, inside the garden.
        if (c.J >= 0
            && (!inside || !Within(std::int64_t { cell.X } - c.From.X, MaxDrift)
                || !Within(std::int64_t { cell.Y } - c.From.Y, MaxDrift)))
            c.J = -1;
        if (!inside || !MovedWithinTile(I, cell))
            Move(I, cell);
    }
    void FoodMoved(int J, TCell cell)
    {
        if (At[std::size_t(FlitterSlots + J)] == cell)
            return;
        Move(FlitterSlots + J, cell);
        ClearFor = 0;
        FoodArrived(J, cell);
    }
    void HealthChanged(int I)
    {
        if (!TreeBuilt)
            return;
        // The turn's first change of its flitter's health raises its leaf (it is its ageing,
        // or its birth), and those of flitters before it that had none.
        if (I == Asker && Raised <= I)
            RaiseTo(I);
        // An ageing leaves the raised leaf as it was, and the tree with it.
        if (Tree[std::size_t(FlitterSlots + I)] != TreeKey(I))
            UpdateTree(I);
    }
    void TurnBegins(int I)
    {
        Asker = I;
        // What the next flitter's turn reads first, on its way into the cache meanwhile: its
        // circle's food item, and its tile.
        if (I + 1 < FlitterSlots) {
            const TCircle& c = Circles[std::size_t(I + 1)];
            if (c.J >= 0)
                __builtin_prefetch(&World->Food[std::size_t(c.J)]);
            const TCell cell = At[std::size_t(I + 1)];
            if (Inside(cell.X, cell.Y))
                __builtin_prefetch(&Blocks[FoodHead(TileOf(cell.X, cell.Y))]);
        }
    }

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
    // Clear circles: their squared radius is held below ClearReach^2, and they hold while
    // their flitter stays within MaxDrift cells of the centre on both axes; so a food item
    // arriving can only fall into the circles of flitters nearer to it than ClearReach plus
    // 1.5 * MaxDrift.
    // Both shrink with the tiles in crowded gardens, where items are near and those flitters
    // lie in a few tiles still.
    static constexpr std::int32_t MostClearReach = 64;
    static constexpr std::int32_t MostDrift = 16;
    static constexpr std::int64_t ClearOfTouch = 10;
    struct alignas(64) TBlock {
        std::int16_t XY[16];
        std::int32_t Number[8];
        int Used() const { return XY[15]; }
        std::int32_t Next() const { return Number[7]; }
    };
    static_assert(sizeof(TBlock) == 64);

    void Rebuild();
    void Move(int slot, TCell cell);
    // The usual move, within the slot's tile: its lane takes the new cell. False for another.
    // The cell is inside; a slot outside has no lane.
    bool MovedWithinTile(int slot, TCell cell)
    {
        const TCell old = At[std::size_t(slot)];
        const std::int32_t at = LaneOf[std::size_t(slot)];
        if (at < 0 || ((old.X ^ cell.X) >> TileShift) != 0 || ((old.Y ^ cell.Y) >> TileShift) != 0)
            return false;
        const std::int32_t mask = (std::int32_t { 1 } << TileShift) - 1;
        TBlock& b = Blocks[std::size_t(at >> 3)];
        b.XY[2 * (at & 7)] = static_cast<std::int16_t>(cell.X & mask);
        b.XY[2 * (at & 7) + 1] = static_cast<std::int16_t>(cell.Y & mask);
        At[std::size_t(slot)] = cell;
        return true;
    }
    // |d| <= m, for m >= 0 and differences of coordinates.
    static bool Within(std::int64_t d, std::int64_t m)
    {
        return static_cast<std::uint64_t>(d + m) <= static_cast<std::uint64_t>(2 * m);
    }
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
    // Some slot of the tile is on (x, y), a cell of the tile.
    bool TileHolds(std::size_t tile, std::int32_t x, std::int32_t y) const
    {
        const std::int32_t mask = (std::int32_t { 1 } << TileShift) - 1;
        const auto qx = static_cast<std::int16_t>(x & mask);
        const auto qy = static_cast<std::int16_t>(y & mask);
        auto holds = [&](std::size_t b) {
            for (;;) {
                const TBlock& k = Blocks[b];
#if defined(__SSE2__)
                const __m128i q = _mm_set1_epi32(static_cast<std::int32_t>(
                    std::uint32_t(std::uint16_t(qx)) | (std::uint32_t(std::uint16_t(qy)) << 16)));
                const __m128i* xy = reinterpret_cast<const __m128i*>(k.XY);
                const __m128i same = _mm_or_si128(_mm_cmpeq_epi32(_mm_load_si128(xy), q),
                    _mm_cmpeq_epi32(_mm_load_si128(xy + 1), q));
                if (_mm_movemask_epi8(same) != 0)
                    return true;
#else
                for (int l = 0; l < Lanes; ++l)
                    if (k.XY[2 * l] == qx && k.XY[2 * l + 1] == qy)
                        return true;
#endif
                if (k.Next() < 0)
                    return false;
                b = static_cast<std::size_t>(k.Next());
            }
        };
        return holds(FoodHead(tile)) || holds(FlitterHead(tile));
    }
    int SearchFood(std::int32_t x, std::int32_t y, std::int64_t bound) const;
    bool OutsideHeld(std::int32_t x, std::int32_t y) const;

    static TBlock EmptyBlock();
    void Place(int slot, TCell cell);
    void Remove(int slot);
    // The slot of a lane's number in a food or a flitter list.
    std::size_t SlotOf(bool food, std::int32_t number) const
    {
        return static_cast<std::size_t>(food ? FlitterSlots + number : number);
    }
    std::int32_t NewBlock();

    // What a search keeps of the keys it is shown: the least, or the least two.
    struct TNearest {
        std::uint64_t First;
        std::int32_t Limit() const { return static_cast<std::int32_t>(First >> 32); }
        void Add(std::uint64_t key) { First = std::min(First, key); }
    };
    struct TTwoNearest {
        std::uint64_t First, Second;
        std::int32_t Limit() const { return static_cast<std::int32_t>(Second >> 32); }
        void Add(std::uint64_t key)
        {
            Second = std::max(First, std::min(Second, key));
            First = std::min(First, key);
        }
    };
    template <bool Food, typename Keys>
    void ScanNear(std::size_t b, std::int32_t x, std::int32_t y, Keys& keys) const;
    int TouchingFlitter(std::size_t b, std::int32_t x, std::int32_t y) const;
    template <bool Food, typename Keys>
    void ScanFar(
        std::size_t tile, std::int32_t x, std::int32_t y, std::int64_t bound, Keys& keys) const;
    template <bool Food, bool Near, typename Keys>
    std::int64_t GrowBoxes(std::int32_t x, std::int32_t y, std::int64_t bound, std::int64_t reach,
        std::int64_t r, Keys& keys) const;
    template <bool Food, typename Keys>
    std::int64_t SearchBoxes(std::int32_t x, std::int32_t y, std::int64_t bound, std::int64_t reach,
        std::int64_t r, Keys& keys) const;
    template <typename Visit> void VisitCircles(TCell cell, Visit visit);
    void FoodArrived(int J, TCell cell);
    std::uint64_t OutsideNearest(std::int32_t x, std::int32_t y, int first, int last,
        bool offRowAndColumn, std::uint64_t best) const;

    // Tree keys: health + TreeBase + 2^31 above 2^30 - 1 - index, so the greatest key is the
    // healthiest and, among equals, the first; a raised leaf holds its health plus Loss.
    // The 34 bits above the index hold any health with a base up to MaxTreeBase.
    static constexpr int TreeIndexBits = 30;
    static constexpr std::uint64_t TreeIndexMask = (std::uint64_t { 1 } << TreeIndexBits) - 1;
    static constexpr std::int64_t MaxTreeBase = std::int64_t { 1 } << 32;
    std::uint64_t TreeHealth(std::int64_t health) const
    {
        return static_cast<std::uint64_t>(health + TreeBase + (std::int64_t { 1 } << 31));
    }
    std::uint64_t TreeKey(int I) const
    {
        const std::int64_t health = std::int64_t { World->Population[std::size_t(I)].Health }
            + (I < Raised ? Loss : 0);
        return (TreeHealth(health) << TreeIndexBits)
            | (TreeIndexMask - static_cast<std::uint64_t>(I));
    }
    void BuildTree();
    void UpdateTree(int I);
    void RaiseTo(int I);
    std::uint64_t TreeMax(std::size_t first, std::size_t last) const;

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
    std::vector<TBlock> Blocks;
    std::int32_t FreeBlocks = -1; // pool blocks not in use, linked through Next
    std::vector<std::int32_t> LaneOf; // each inside slot's block * 8 + lane
    std::int32_t FirstReach = 1; // box half-width a search without a hint starts with
    std::int32_t ClearReach = MostClearReach;
    std::int32_t MaxDrift = MostDrift;
    // Each flitter's clear circle: from the cell of its last full search, every food item but
    // the one found (Item, numbered J, nearer than sqrt(Clear)) lies at a squared distance of
    // Clear or more. While the flitter stays within MaxDrift of From, a circle clear enough
    // answers the next search without one; food that arrives nearer than Clear shrinks the
    // circles it falls into. A circle tells nothing while its item is away from Item (an item
    // that comes back finds it as true as before), or when J is -1; Item is then still where
    // the next search starts, if not NoHint.
    struct TCircle {
        TCell From;
        TCell Item;
        std::int32_t J = -1;
        std::int32_t Clear = 0;
    };
    static constexpr TCell NoHint { std::numeric_limits<std::int32_t>::min(),
        std::numeric_limits<std::int32_t>::min() };
    int Asker = -1; // the flitter whose turn it is, -1 outside a step
    int OutsideFood = 0; // food items in Outside: no circle holds while there are any
    mutable std::vector<TCircle> Circles;
    mutable bool CirclesKept = false; // some circle has been kept since the last rebuild
    // Every food item is at a squared distance of ClearFor or more from ClearFrom, the cell of
    // the last search with a bound past the touch bound, until food moves: after a move of
    // one cell the touching question is often answered from that alone.
    mutable TCell ClearFrom;
    mutable std::int64_t ClearFor = 0;
    bool TreeBuilt = false;
    std::vector<std::uint64_t> Tree; // [N, 2N): one key per flitter; [1, N): maxima
    // The leaves of flitters [0, Raised) are raised by one ageing's loss: a flitter's turn
    // ages it once, and its leaf is raised at that turn, so the ageing changes no leaf. The
    // fittest is then the greater of the raised leaves' maximum, lowered again, and the
    // others'.
    int Raised = 0;
    std::int64_t TreeBase = 0; // added to every health in the tree
    std::int64_t Loss = 0; // the world's health loss in the step being run
};

static_assert(SpatialIndex<TGridIndex>);

namespace Rules {
    // Compiled with the index (GridIndex.cpp).
    class TDrawPoll;
    template <SpatialIndex Index> void SetUp(TWorld&, Index&, TDrawPoll&);
    template <SpatialIndex Index> void Step(TWorld&, Index&, TDrawPoll&);
    template <SpatialIndex Index> TCell FreePlace(TWorld&, const Index&, TDrawPoll*);
    extern template void SetUp<TGridIndex>(TWorld&, TGridIndex&, TDrawPoll&);
    extern template void Step<TGridIndex>(TWorld&, TGridIndex&, TDrawPoll&);
    extern template TCell FreePlace<TGridIndex>(TWorld&, const TGridIndex&, TDrawPoll*);
} // namespace Rules

} // namespace Flitters
