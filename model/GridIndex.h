// The spatial index for any counts, at a flat cost per slot, in four parts:
// - the tiles (TileLists.h): each tile's two short lists of the slots on it, scanned eight
//   lanes at once in 16-bit differences; the searches scan the tiles of growing boxes, and
//   occupancy is asked of the two lists of the cell's tile;
// - each flitter's clear circle (TCircle, here with the searches): the two food items its last
//   full search found nearest, and how far every other item lay from where it searched. Most
//   steps the circle alone shows which of the two is the nearest; other food that lands inside
//   a circle shrinks it, the two are asked where they stand now, and it ends when its flitter
//   strays. A new circle is mostly drawn from the four tiles toward the cell's nearer corner
//   (its quadrant), which the turn has asked of memory ahead;
// - the tree of the flitters' healths for the fittest (HealthTree.h), built at the first birth
//   and kept from step to step;
// - the slots outside the garden (OutsideSlots.h; only a hand-made world has them), which
//   every question also scans.
// Memory: at most 64 bytes per slot and one bit per cell.
#pragma once

#include "HealthTree.h"
#include "LargeArrays.h"
#include "OutsideSlots.h"
#include "SpatialIndex.h"
#include "TileLists.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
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
        return Inside(x, y) ? Tiles.Holds(Tiles.TileOf(x, y), x, y) : Outside.Holds(x, y);
    }
    // Inlined where it is asked, as the step's questions mostly end here.
    [[gnu::always_inline]] int NearestFood(std::int32_t x, std::int32_t y, std::int64_t bound) const
    {
        // The step's two questions, answered where they can be from what the last search
        // left: by the asker's clear circle, and the touching question after a move of one
        // cell also by the distance every item was at from the cell searched last.
        const bool touching = bound > 0 && bound <= TouchBound;
        if (bound != SearchBound && !touching)
            return SearchFood(x, y, bound);
        // Within one cell of a cell that every item is sqrt(10) or farther from, every item is
        // farther than sqrt(10) - sqrt(2) (about 1.748) > sqrt(3) (about 1.732): none touches.
        if (touching && ClearFor >= ClearOfTouch && Within(std::int64_t { x } - ClearFrom.X, 1)
            && Within(std::int64_t { y } - ClearFrom.Y, 1))
            return -1;
        if (Asker < 0)
            return SearchFood(x, y, bound);
        // Near the centre of a circle, every item but its two lies farther than
        // sqrt(Clear) - sqrt(drift) from here, wherever the two stand now. While a circle
        // holds, every item is inside, and here is near the centre: no difference overflows.
        const TCircle& c = Circles[std::size_t(Asker)];
        const std::int64_t fx = std::int64_t { x } - c.From.X, fy = std::int64_t { y } - c.From.Y;
        if (c.Clear <= 0 || !Within(fx, MaxDrift) || !Within(fy, MaxDrift))
            return SearchFood(x, y, bound);
        const TCell a = At[FoodSlot(c.J)];
        const TCell b = At[FoodSlot(c.K)];
        const std::int64_t ax = std::int64_t { x } - a.X, ay = std::int64_t { y } - a.Y;
        const std::int64_t bx = std::int64_t { x } - b.X, by = std::int64_t { y } - b.Y;
        const std::int64_t da = ax * ax + ay * ay, db = bx * bx + by * by;
        // The nearer of the two, the first of equally near ones.
        const bool second = db < da || (db == da && c.K < c.J);
        const std::int64_t own = second ? db : da;
        const int nearer = second ? c.K : c.J;
        const std::int64_t drift = fx * fx + fy * fy;
        if (!touching) {
            // When that is more than the nearer one's distance, it is the nearest of all.
            if (Answers(c.Clear, own, drift)) {
                ClearFrom = { x, y };
                ClearFor = own;
                return nearer;
            }
        } else {
            // When that is sqrt(bound) or more, only the circle's two can be that near:
            // sqrt(Clear) - sqrt(drift) >= sqrt(bound) squares to room = Clear - drift - bound
            // >= 2 sqrt(drift bound), that is room >= 0 and room^2 >= 4 drift bound.
            const std::int64_t room = c.Clear - drift - bound;
            if (room >= 0 && room * room >= 4 * drift * bound)
                return own < bound ? nearer : -1;
        }
        return SearchFood(x, y, bound);
    }
    [[gnu::always_inline]] int NearestNeighbour(
        std::int32_t x, std::int32_t y, std::int64_t bound) const
    {
        // The touch bound, the step's question: below it only the four diagonal cells count,
        // and they are mostly in the cell's own tile.
        if (bound > 2 && bound <= TouchBound && Outside.Empty() && Inside(x, y)) {
            const std::int32_t mask = Tiles.Mask();
            const std::int32_t qx = x & mask, qy = y & mask;
            if (std::uint32_t(qx - 1) < std::uint32_t(mask - 1)
                && std::uint32_t(qy - 1) < std::uint32_t(mask - 1))
                return TouchingFlitter(TTileLists::FlitterHead(Tiles.TileOf(x, y)), qx, qy);
            return TouchingAtEdge(x, y, bound);
        }
        return SearchNeighbour(x, y, bound);
    }
    int FittestFlitter();
    // The sums of the food items' coordinates as the index holds them: the world's from Sync on.
    TFoodSums FoodSums() const { return Sums; }
    // Food item J's cell, known without reading the world's item: from the lanes of its quadrant
    // when a search has just found it there, else from the index's own cells, which lie in huge
    // pages, more of them to a line than the world's items.
    TCell FoodCell(int J) const { return J == FoundItem ? FoundCell : At[FoodSlot(J)]; }

    void FlitterMoved(int I, TCell cell)
    {
        TCircle& c = Circles[std::size_t(I)];
        const bool inside = Inside(cell.X, cell.Y);
        // A circle holds only while its flitter stays near its centre, inside the garden.
        if (c.Clear > 0
            && (!inside || !Within(std::int64_t { cell.X } - c.From.X, MaxDrift)
                || !Within(std::int64_t { cell.Y } - c.From.Y, MaxDrift)))
            c.Clear = 0;
        if (!inside || !MovedWithinTile(I, cell))
            MovedOffTile(I, cell, inside);
    }
    void FoodMoved(int J, TCell cell)
    {
        const TCell old = At[FoodSlot(J)];
        if (old == cell)
            return;
        Sums.X += std::int64_t { cell.X } - old.X;
        Sums.Y += std::int64_t { cell.Y } - old.Y;
        Move(FlitterSlots + J, cell);
        ClearFor = 0;
        FoundItem = -1;
        FoodArrived(J, cell);
    }
    void HealthChanged(int I)
    {
        if (Tree.Built())
            Tree.Changed(World->Population, I, Asker);
    }
    [[gnu::always_inline]] void TurnBegins(int I)
    {
        Asker = I;
        // A flitter's cell and circle do not change before its turn but by its neighbours'
        // moves, so what the turn PrefetchAhead from now will read is mostly known: on its way
        // into the cache meanwhile, where ~100 ns of memory latency is hidden behind the turns
        // between. An index that the cache holds would only pay for the asking. Nothing that
        // is prefetched is read to find the rest, so all of it is asked for at once. Inlined
        // into the step's loop in every build, where the index's state stays in registers.
        if (!PrefetchTurns)
            return;
        if (const auto ahead = std::size_t(I) + PrefetchAhead; ahead < std::size_t(FlitterSlots))
            Prefetch(ahead);
    }

    // Hints of the regrowth pass, given where the index asks memory ahead (AsksAhead): food
    // item J will move soon, and an item may soon arrive at cell, a cell inside. What the move
    // and the arrival will read is asked of memory meanwhile: the item's cell and lane, its
    // tile's list, the two lists of the cell's tile, and the flitters' lists of the tiles whose
    // circles an arrival visits. Nothing is written.
    bool AsksAhead() const { return PrefetchTurns; }
    [[gnu::always_inline]] void FoodLeavesSoon(int J) const
    {
        const std::size_t slot = FoodSlot(J);
        __builtin_prefetch(&At[slot]);
        Tiles.PrefetchLane(slot);
        const TFood& food = World->Food[std::size_t(J)];
        if (Inside(food.X, food.Y))
            __builtin_prefetch(&Tiles.Block(TTileLists::FoodHead(Tiles.TileOf(food.X, food.Y))));
    }
    [[gnu::always_inline]] void FoodMayArrive(TCell cell) const
    {
        const TTileLists::TBlock* const blocks = &Tiles.Block(0);
        PrefetchTile(blocks, Tiles.TileOf(cell.X, cell.Y));
        if (!CirclesKept)
            return;
        ForArrivalTiles(cell, [blocks](std::size_t tile, std::size_t, std::size_t) {
            __builtin_prefetch(blocks + TTileLists::FlitterHead(tile));
        });
    }

    // Index bytes from which the turns prefetch: about what a core's own cache holds. A larger
    // index lives in the cache the cores share, and there other work on the machine pushes it
    // out to memory, so its turns wait on memory however small it is beside the shared cache.
    static constexpr std::size_t DefaultPrefetchFrom = std::size_t { 1 } << 20;
    std::size_t Bytes() const;
    // From the next rebuild on, the turns prefetch when the index holds bytes or more
    // (DefaultPrefetchFrom unless set): for tests, which ask small indices what large ones do.
    void PrefetchFrom(std::size_t bytes) { PrefetchBytes = bytes; }
    // Frees what the index holds; the next Sync builds it again.
    void Release()
    {
        if (Built)
            *this = {};
    }

private:
    // Clear circles: their squared radius is held below ClearReach^2, and they hold while
    // their flitter stays within MaxDrift cells of the centre on both axes; so a food item
    // arriving can only fall into the circles of flitters nearer to it than ClearReach plus
    // 1.5 * MaxDrift.
    // Both shrink with the tiles in crowded gardens, where items are near and those flitters
    // lie in a few tiles still; the drift also with the items' spacing (Rebuild).
    static constexpr std::int32_t MostClearReach = 64;
    static constexpr std::int32_t MostDrift = 16;
    static constexpr std::int64_t ClearOfTouch = 10;
    // Turns ahead whose reads a turn prefetches.
    static constexpr std::size_t PrefetchAhead = 16;
    // What flitter i's turn will read of the index: its circle's two food items' cells, and the
    // tiles it will scan. Its cell and circle stand still until its turn. The turn's near
    // questions read the tiles within two cells, mostly its own; its search, when the circle
    // does not answer, the tiles of its quadrant (QuadrantOf), which hold those too. Where
    // circles are often drawn anew the four are prefetched whatever the turn will ask, as the
    // test of whether the circle answers costs more than the lines it would spare; elsewhere
    // only the flitter's own tile.
    // A hint only: nothing here is written.
    // Inlined where it is called: out of line, a function whose only effect is to prefetch
    // is taken for one without effects, and the compiler drops its calls.
    [[gnu::always_inline]] void Prefetch(std::size_t i) const
    {
        const TCircle& c = Circles[i];
        // Without a circle, J and K are both -1: the cell just before the food's is asked for,
        // the last flitter's, to no harm.
        const TCell* const food = &At[std::size_t(FlitterSlots)];
        __builtin_prefetch(food + c.J);
        __builtin_prefetch(food + c.K);
        if (!QuadrantsAhead) {
            Tiles.PrefetchFlitterTile(i);
            return;
        }
        const TCell cell = At[i];
        if (!Inside(cell.X, cell.Y))
            return;
        const TTileLists::TBlock* const blocks = &Tiles.Block(0);
        const TQuadrant q = QuadrantOf(cell);
        const std::size_t columns = Tiles.Columns();
        PrefetchTile(blocks, q.Row * columns + q.Column);
        PrefetchTile(blocks, q.Row * columns + q.NextColumn);
        PrefetchTile(blocks, q.NextRow * columns + q.Column);
        PrefetchTile(blocks, q.NextRow * columns + q.NextColumn);
    }
    // The four tiles toward a cell's nearer corner: its tile's column and row, and the column
    // and row next to them on the side of the half of the tile the cell lies in (its own at the
    // garden's edge). Every cell beyond them lies more than half a tile from the cell on some
    // axis, so they mostly hold the food items nearest to it. For a cell inside. Without a
    // branch, as the side is as likely one as the other: a cell in the upper half of its tile
    // has the bit of the half set, and half a tile toward that side falls in the tile next to it.
    struct TQuadrant {
        std::size_t Column, NextColumn, Row, NextRow;
    };
    [[gnu::always_inline]] TQuadrant QuadrantOf(TCell cell) const
    {
        auto toward = [half = AheadHalf](std::int32_t v, std::int64_t last) {
            return static_cast<std::int32_t>(
                std::clamp<std::int64_t>(v - half + ((v & half) << 1), 0, last));
        };
        const int shift = Tiles.Shift();
        return { static_cast<std::size_t>(cell.X >> shift),
            static_cast<std::size_t>(toward(cell.X, AheadLast.X) >> shift),
            static_cast<std::size_t>(cell.Y >> shift),
            static_cast<std::size_t>(toward(cell.Y, AheadLast.Y) >> shift) };
    }
    // A tile's two first blocks, on their way into the cache; always inlined, as above.
    [[gnu::always_inline]] static void PrefetchTile(
        const TTileLists::TBlock* blocks, std::size_t tile)
    {
        // The flitters' block just after the food's.
        const TTileLists::TBlock* const food = blocks + TTileLists::FoodHead(tile);
        __builtin_prefetch(food);
        __builtin_prefetch(food + 1);
    }
    void Rebuild();
    void Move(int slot, TCell cell);
    // Move for a slot that does not stay in its tile: inside tells whether cell is inside
    // the garden.
    void MovedOffTile(int slot, TCell cell, bool inside);
    // Move for a slot outside the garden or leaving it.
    void Relocate(int slot, TCell cell);
    // The usual move, within the slot's tile. False for another; the cell is inside.
    bool MovedWithinTile(int slot, TCell cell)
    {
        if (!Tiles.MoveWithinTile(slot, At[std::size_t(slot)], cell))
            return false;
        At[std::size_t(slot)] = cell;
        return true;
    }
    // Whether a circle answers a search from a cell drift (squared) from its centre, where the
    // nearer of its two items lies at squared distance own: every other item lies farther than
    // sqrt(clear) - sqrt(drift), and that is more than sqrt(own) when clear - own - drift >
    // 2 sqrt(own drift), that is room > 0 and room^2 > 4 own drift.
    static bool Answers(std::int64_t clear, std::int64_t own, std::int64_t drift)
    {
        const std::int64_t room = clear - own - drift;
        return room > 0 && room * room > 4 * own * drift;
    }
    // At least sqrt(dx^2 + dy^2), for dx, dy >= 0, without a square root: the longer axis and
    // half the shorter.
    static std::int64_t AtLeastDistance(std::int64_t dx, std::int64_t dy)
    {
        return std::max(dx, dy) + (std::min(dx, dy) + 1) / 2;
    }
    // |d| <= m, for m >= 0 and differences of coordinates: -m <= d <= m is 0 <= d + m <= 2m,
    // and a d + m below 0 wraps past 2m as unsigned.
    static bool Within(std::int64_t d, std::int64_t m)
    {
        return static_cast<std::uint64_t>(d + m) <= static_cast<std::uint64_t>(2 * m);
    }
    // Food item J's place among the slots, after the flitters.
    std::size_t FoodSlot(int J) const { return std::size_t(FlitterSlots) + std::size_t(J); }
    bool Inside(std::int32_t x, std::int32_t y) const
    {
        return static_cast<std::uint32_t>(x) < static_cast<std::uint32_t>(Width)
            && static_cast<std::uint32_t>(y) < static_cast<std::uint32_t>(Height);
    }
    int SearchFood(std::int32_t x, std::int32_t y, std::int64_t bound) const;
    void Place(int slot, TCell cell);
    void Remove(int slot);

    // What a search keeps of the keys it is shown: the least, or the least three.
    struct TNearest {
        std::uint64_t First;
        std::int32_t Limit() const { return static_cast<std::int32_t>(First >> 32); }
        void Add(std::uint64_t key) { First = std::min(First, key); }
    };
    struct TThreeNearest {
        std::uint64_t First, Second, Third;
        std::int32_t Limit() const { return static_cast<std::int32_t>(Third >> 32); }
        void Add(std::uint64_t key)
        {
            Third = std::max(Second, std::min(Third, key));
            Second = std::max(First, std::min(Second, key));
            First = std::min(First, key);
        }
    };
    // A cell given from a tile's corner, as the near scan compares it with eight lanes at
    // once: x in the low and y in the high 16 bits of each 32-bit lane. A box's next column of
    // tiles sees it 2^shift cells further left.
    class TNearCell {
    public:
        TNearCell(std::int32_t x, std::int32_t y)
#if defined(__SSE2__)
            : Q(TTileLists::Pair(x, y))
#else
            : X(x), Y(y)
#endif
        {
        }
        void NextColumn(int shift)
        {
#if defined(__SSE2__)
            Q = _mm_sub_epi16(Q, _mm_set1_epi32(std::int32_t { 1 } << shift));
#else
            X -= std::int32_t { 1 } << shift;
#endif
        }
#if defined(__SSE2__)
        __m128i Q;
#else
        std::int32_t X, Y;
#endif
    };
    template <bool Food, typename Keys>
    void ScanNear(std::size_t b, TNearCell cell, Keys& keys) const;
    template <bool Food, typename Keys>
    void ScanNear(std::size_t b, std::int32_t x, std::int32_t y, Keys& keys) const
    {
        ScanNear<Food>(b, TNearCell(x, y), keys);
    }
    // The first flitter of the list from block b on a cell diagonally next to (x, y), given
    // from the list's tile's corner; -1 for none. Squared distance 2 is only ever one step on
    // each axis.
    [[gnu::always_inline]] int TouchingFlitter(std::size_t b, std::int32_t x, std::int32_t y) const
    {
#if defined(__SSE2__)
        const __m128i q = TTileLists::Pair(x, y);
        const __m128i two = _mm_set1_epi32(2);
#endif
        std::uint32_t first = std::numeric_limits<std::uint32_t>::max();
        for (;;) {
            const TTileLists::TBlock& k = Tiles.Block(b);
#if defined(__SSE2__)
            const __m128i* xy = reinterpret_cast<const __m128i*>(k.Cells());
            const __m128i da = _mm_sub_epi16(q, _mm_load_si128(xy));
            const __m128i dc = _mm_sub_epi16(q, _mm_load_si128(xy + 1));
            unsigned lanes;
            const __m128i touch = _mm_packs_epi32(_mm_cmpeq_epi32(_mm_madd_epi16(da, da), two),
                _mm_cmpeq_epi32(_mm_madd_epi16(dc, dc), two));
            lanes = static_cast<unsigned>(_mm_movemask_epi8(touch));
            // Two mask bits a lane.
            for (; lanes != 0; lanes &= lanes - 1, lanes &= lanes - 1)
                first = std::min(first, std::uint32_t(k.Number(std::countr_zero(lanes) / 2)));
#else
            for (int l = 0; l < TTileLists::Lanes; ++l) {
                const std::int32_t dx = x - k.X(l), dy = y - k.Y(l);
                if (dx * dx + dy * dy == 2)
                    first = std::min(first, std::uint32_t(k.Number(l)));
            }
#endif
            if (k.Next() < 0)
                return first == std::numeric_limits<std::uint32_t>::max() ? -1 : int(first);
            b = static_cast<std::size_t>(k.Next());
        }
    }
    // The same for (x, y) inside, over every tile its diagonal cells lie in.
    int TouchingAtEdge(std::int32_t x, std::int32_t y, std::int64_t bound) const;
    int SearchNeighbour(std::int32_t x, std::int32_t y, std::int64_t bound) const;
    template <bool Food, typename Keys>
    void ScanFar(
        std::size_t tile, std::int32_t x, std::int32_t y, std::int64_t bound, Keys& keys) const;
    // How far, at least, every cell of the garden outside tiles [tx0, tx1] x [ty0, ty1] lies from
    // (x, y) on some axis: the least distance to the first cell past each side that has cells
    // past it; 2^31 when the tiles hold the garden, 0 when they do not hold (x, y).
    std::int64_t GapPast(std::int32_t x, std::int32_t y, std::size_t tx0, std::size_t tx1,
        std::size_t ty0, std::size_t ty1) const;
    // Shows keys the food items of the cell's quadrant, the cell inside, on tiles of two cells a
    // side or more within the near scan's limits. Returns a squared distance that every item not
    // shown lies at or beyond (at most bound).
    std::int64_t QuadrantFood(
        std::int32_t x, std::int32_t y, std::int64_t bound, TThreeNearest& keys) const;
    bool QuadrantThree(
        TQuadrant q, std::int32_t x, std::int32_t y, std::int64_t bound, TThreeNearest& keys) const;
    template <bool Food, bool Near, typename Keys>
    std::int64_t GrowBoxes(std::int32_t x, std::int32_t y, std::int64_t bound, std::int64_t reach,
        std::int64_t r, Keys& shown) const;
    template <bool Food, typename Keys>
    std::int64_t SearchBoxes(std::int32_t x, std::int32_t y, std::int64_t bound, std::int64_t reach,
        std::int64_t r, Keys& keys) const;
    template <typename Visit> void VisitCircles(TCell cell, Visit visit);
    // Calls f(tile, column, row) for each tile whose flitters' circles an item arriving at cell,
    // a cell inside, can fall into: row by row of tiles within ArrivalReach, the columns within
    // the half-width that the row's least distance from cell leaves (at most ArrivalReach, as
    // every such row lies within reach of cell). The arrival's visit scans them, and the
    // regrowth's hint prefetches them.
    template <typename F> [[gnu::always_inline]] void ForArrivalTiles(TCell cell, F f) const
    {
        const std::int32_t reach = ArrivalReach;
        const int shift = Tiles.Shift();
        const std::size_t columns = Tiles.Columns();
        const auto ty0 = std::size_t(std::max(cell.Y - reach, 0) >> shift);
        const auto ty1 = std::size_t(std::min(cell.Y + reach, Height - 1) >> shift);
        for (std::size_t ty = ty0; ty <= ty1; ++ty) {
            const auto top = static_cast<std::int32_t>(ty << shift);
            const std::int32_t bottom = top + (std::int32_t { 1 } << shift) - 1;
            const std::int32_t gy = cell.Y < top ? top - cell.Y
                : cell.Y > bottom                ? cell.Y - bottom
                                                 : 0;
            const std::int32_t half = ArrivalHalf[std::size_t(gy)];
            const auto first = std::size_t(std::max(cell.X - half, 0) >> shift);
            const auto last = std::size_t(std::min(cell.X + half, Width - 1) >> shift);
            for (std::size_t tx = first; tx <= last; ++tx)
                f(ty * columns + tx, tx, ty);
        }
    }
    void FoodArrived(int J, TCell cell);

    TWorld* World = nullptr;
    bool Built = false;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    int FlitterSlots = 0;
    int FoodSlots = 0;
    TLargeVector<TCell> At; // the cell of each slot, flitters then food, as the index holds it
    TFoodSums Sums; // of the food's cells in At
    TTileLists Tiles;
    TOutsideSlots Outside;
    std::int32_t FirstReach = 1; // box half-width a search without a hint starts with
    std::int32_t ClearReach = MostClearReach;
    std::int32_t MaxDrift = MostDrift;
    // The box of flitters whose circles an arriving item can fall into (VisitCircles): its
    // half-width, the greatest squared distance in it, and each row's half-width by the row's
    // least distance from the item, from 0 to ArrivalReach.
    std::int32_t ArrivalReach = 0;
    std::int32_t ArrivalFarthest = 0;
    std::array<std::int32_t, MostClearReach + MostDrift> ArrivalHalf {};
    // Each flitter's clear circle: from the cell of its last full search, every food item but
    // the two found nearest (numbered J and K; K is J when only one was found) lies at a
    // squared distance of Clear or more. While the flitter stays within MaxDrift of From, a
    // circle clear enough answers the next search without one, from where the two stand now;
    // food other than the two that arrives nearer than Clear shrinks the circles it falls
    // into. A circle tells nothing while Clear is 0; the item J, if not -1, is then still where
    // the next search starts.
    struct TCircle {
        TCell From;
        std::int32_t J = -1;
        std::int32_t K = -1;
        std::int32_t Clear = 0;
    };
    int Asker = -1; // the flitter whose turn it is, -1 outside a step
    bool PrefetchTurns = false; // the index outgrows the cache: each turn prefetches (Prefetch)
    // Whether the turns prefetch the tiles of their quadrants or only their own: the quadrant
    // is what a new circle is drawn from, and pays for its asking only where circles are often
    // drawn. Chosen at each step from the last (every turn draws one after a rebuild).
    bool QuadrantsAhead = true;
    mutable std::int64_t CirclesDrawn = 0; // since the last Sync
    bool Quadrants = false; // tiles of two cells a side or more, within the near scan's limits
    std::int64_t AheadHalf = 0; // half a tile's side (0 for tiles of one cell), for QuadrantOf
    TCell AheadLast; // the garden's last column and row, for QuadrantOf
    std::size_t PrefetchBytes = DefaultPrefetchFrom;
    mutable TLargeVector<TCircle> Circles;
    mutable bool CirclesKept = false; // some circle has been kept since the last rebuild
    // Every food item is at a squared distance of ClearFor or more from ClearFrom, the cell of
    // the last search with a bound past the touch bound, until food moves: after a move of
    // one cell the touching question is often answered from that alone.
    mutable TCell ClearFrom;
    mutable std::int64_t ClearFor = 0;
    // The item a quadrant's scan found nearest last, and its cell; no food moves in the turns.
    mutable std::int32_t FoundItem = -1;
    mutable TCell FoundCell;
    THealthTree Tree;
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
