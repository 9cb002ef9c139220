// The spatial index for worlds of the default counts, the desktop program's: a byte grid that
// names the slot on each cell, and the thirty food coordinates in vector lanes. A world of
// other counts, a garden of more than 32768 cells a side or 2^20 cells, or slots placed by hand
// on shared or outside cells are answered by scanning, as TScanIndex does. Automatic picks it
// only for the default counts on a garden of up to 2^20 cells (Fits).
#pragma once

#include "ScanIndex.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <vector>

namespace Flitters {

// What a lane index keeps between steps: which slot holds which cell, and the food
// coordinates in eight 16-bit lanes (the compiler's vector extension, plain SSE2 on x86-64).
struct TLaneRecord {
    static constexpr int Slots = DefaultFlitterCount + DefaultFoodCount;
    using TLanes = std::int16_t __attribute__((vector_size(16)));
    static constexpr int Lanes = 8;
    static constexpr int FoodBlocks = (DefaultFoodCount + Lanes - 1) / Lanes;

    std::vector<std::uint8_t> Grid; // (width + 2) x (height + 2) cells with a free border
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::array<TCell, Slots> Cells {}; // the cell of each slot that Grid shows
    TLanes FoodX[FoodBlocks] {};
    TLanes FoodY[FoodBlocks] {};
    bool Valid = false;
};

class TLaneIndex {
public:
    static constexpr int FlitterSlots = DefaultFlitterCount;
    static constexpr int FoodSlots = DefaultFoodCount;
    using TLanes = TLaneRecord::TLanes;
    static constexpr int Lanes = TLaneRecord::Lanes;
    static constexpr int FoodBlocks = TLaneRecord::FoodBlocks;

    // True when it also has a garden the byte grid can hold.
    static bool Fits(const TWorld& world);
    static bool Fits(std::size_t flitters, std::size_t food, std::int32_t width, std::int32_t height);

    // Checks the record against the slots and rebuilds it when they were moved from outside.
    TLaneIndex(TWorld& world, TLaneRecord& record);
    // The record stays valid for the next call only if it still tells the truth.
    ~TLaneIndex();
    TLaneIndex(const TLaneIndex&) = delete;
    TLaneIndex& operator=(const TLaneIndex&) = delete;

    bool Occupied(std::int32_t x, std::int32_t y) const;
    int NearestFood(std::int32_t x, std::int32_t y, std::int64_t bound) const;
    int NearestNeighbour(std::int32_t x, std::int32_t y, std::int64_t bound) const;
    int FittestFlitter() const { return Scan.FittestFlitter(); }

    void FlitterMoved(int I, TCell cell) { Moved(I, cell); }
    void FoodMoved(int J, TCell cell) { Moved(FlitterSlots + J, cell); }
    void HealthChanged(int) { }
    void TurnBegins(int) { }

private:
    TCell SlotCell(int slot) const;
    bool RecordHoldsTheSlots() const;
    void Rebuild();
    void Moved(int slot, TCell cell);
    void SetFood(int j, std::int32_t x, std::int32_t y);
    int LaneNearest(std::int32_t x, std::int32_t y) const;
    bool Inside(std::int32_t x, std::int32_t y) const
    {
        // One unsigned comparison per axis also rejects negative coordinates.
        return static_cast<std::uint32_t>(x) < static_cast<std::uint32_t>(Width)
            && static_cast<std::uint32_t>(y) < static_cast<std::uint32_t>(Height);
    }
    std::size_t Index(std::int32_t x, std::int32_t y) const
    {
        return (static_cast<std::size_t>(y) + 1) * Stride + static_cast<std::size_t>(x) + 1;
    }

    TWorld& World;
    TScanIndex Scan;
    TLaneRecord& Record;
    const std::int32_t Width;
    const std::int32_t Height;
    const int Exceptions;
    std::size_t Stride = 0;
    std::uint8_t* Grid = nullptr;
    bool Compact = false;
};

static_assert(SpatialIndex<TLaneIndex>);

// The questions asked for every flitter at every step are inline, where the rules ask them.
namespace LaneDetail {

    // Beyond this many cells (1 MiB) the byte grid, a byte a cell, would cost more memory than
    // it saves time; the grid index (at most a bit a cell) takes such gardens.
    constexpr std::int64_t MaxGridCells = std::int64_t { 1 } << 20;

    // Squared distances below the search bound need no coordinate difference above this, so
    // the food search clamps differences to it.
    constexpr std::int32_t Reach = 100;
    static_assert(Reach * Reach == SearchBound);

    // Integer arithmetic only, so results are the same on every target. With both coordinates
    // in 0 to 32767, differences fit in 16 bits, and clamped ones square and sum below 32768.
    using TLanes = TLaneIndex::TLanes;
    constexpr int Lanes = TLaneIndex::Lanes;
    constexpr int FoodBlocks = TLaneIndex::FoodBlocks;
    constexpr int FlitterSlots = TLaneIndex::FlitterSlots;
    constexpr int FoodSlots = TLaneIndex::FoodSlots;
    constexpr std::int32_t MaxLaneCoordinate = 32767;
    static_assert(2 * SearchBound <= 32767);

    inline TLanes Splat(std::int32_t v)
    {
        const auto h = static_cast<std::int16_t>(v);
        return TLanes { h, h, h, h, h, h, h, h };
    }
    inline TLanes Min(TLanes a, TLanes b)
    {
        return a < b ? a : b;
    }
    inline TLanes Max(TLanes a, TLanes b)
    {
        return a > b ? a : b;
    }

    // The least of the eight lanes, by folding the vector onto itself three times.
    inline std::int16_t LeastLane(TLanes v)
    {
        using TQuads = std::uint64_t __attribute__((vector_size(16)));
        using TPairs = std::uint32_t __attribute__((vector_size(16)));
        const auto q = std::bit_cast<TQuads>(v);
        v = Min(v, std::bit_cast<TLanes>(TQuads { q[1], q[0] }));
        const auto p = std::bit_cast<TQuads>(v);
        v = Min(v, std::bit_cast<TLanes>((p >> 32) | (p << 32)));
        const auto h = std::bit_cast<TPairs>(v);
        v = Min(v, std::bit_cast<TLanes>((h >> 16) | (h << 16)));
        return v[0];
    }

    // The first lane of v equal to value, or -1.
    inline int FirstEqual(TLanes v, std::int16_t value)
    {
        const TLanes eq = v == Splat(value);
        if constexpr (std::endian::native == std::endian::little) {
            const auto halves = std::bit_cast<std::array<std::uint64_t, 2>>(eq);
            if (halves[0])
                return std::countr_zero(halves[0]) / 16;
            if (halves[1])
                return 4 + std::countr_zero(halves[1]) / 16;
            return -1;
        } else {
            for (int l = 0; l < Lanes; ++l)
                if (eq[l])
                    return l;
            return -1;
        }
    }

    // Grid values: 0 for a free cell, 1 + I for flitter I, FoodMark + J for food item J.
    constexpr std::uint8_t FoodMark = 1 + FlitterSlots;
    static_assert(FoodMark + FoodSlots <= 255);

    inline std::uint8_t Mark(int slot)
    {
        return static_cast<std::uint8_t>(
            slot < FlitterSlots ? 1 + slot : FoodMark + slot - FlitterSlots);
    }

} // namespace LaneDetail

inline bool TLaneIndex::Occupied(std::int32_t x, std::int32_t y) const
{
    using namespace LaneDetail;
    if (Compact && Inside(x, y))
        return Grid[Index(x, y)] != 0;
    return Scan.Occupied(x, y);
}

inline int TLaneIndex::NearestFood(std::int32_t x, std::int32_t y, std::int64_t bound) const
{
    using namespace LaneDetail;
    if (!Compact || !Inside(x, y))
        return Scan.NearestFood(x, y, bound);
    if (bound == SearchBound)
        return LaneNearest(x, y);
    if (bound != TouchBound)
        return Scan.NearestFood(x, y, bound);
    // Within the touch bound: the cell itself, then along the row and column, then the
    // diagonals; the lowest index among equally near items.
    const std::size_t at = Index(x, y);
    if (Grid[at] >= FoodMark)
        return Grid[at] - FoodMark;
    int found = FoodSlots;
    for (std::size_t n : { at - 1, at + 1, at - Stride, at + Stride })
        if (Grid[n] >= FoodMark)
            found = std::min(found, Grid[n] - FoodMark);
    if (found < FoodSlots)
        return found;
    for (std::size_t n : { at - Stride - 1, at - Stride + 1, at + Stride - 1, at + Stride + 1 })
        if (Grid[n] >= FoodMark)
            found = std::min(found, Grid[n] - FoodMark);
    return found < FoodSlots ? found : -1;
}

inline int TLaneIndex::NearestNeighbour(std::int32_t x, std::int32_t y, std::int64_t bound) const
{
    using namespace LaneDetail;
    if (!Compact || !Inside(x, y) || bound != TouchBound)
        return Scan.NearestNeighbour(x, y, bound);
    // Off the row and column, only the diagonals are within the touch bound.
    const std::size_t at = Index(x, y);
    int found = FlitterSlots;
    for (std::size_t n : { at - Stride - 1, at - Stride + 1, at + Stride - 1, at + Stride + 1 })
        if (Grid[n] != 0 && Grid[n] < FoodMark)
            found = std::min(found, Grid[n] - 1);
    return found < FlitterSlots ? found : -1;
}

inline void TLaneIndex::Moved(int slot, TCell cell)
{
    using namespace LaneDetail;
    if (!Compact)
        return;
    if (!Inside(cell.X, cell.Y)) { // only slots placed by hand can be led outside
        Compact = false;
        return;
    }
    const TCell from = Record.Cells[slot];
    Grid[Index(from.X, from.Y)] = 0;
    Grid[Index(cell.X, cell.Y)] = Mark(slot);
    Record.Cells[slot] = cell;
    if (slot >= FlitterSlots)
        SetFood(slot - FlitterSlots, cell.X, cell.Y);
}

inline void TLaneIndex::SetFood(int j, std::int32_t x, std::int32_t y)
{
    using namespace LaneDetail;
    Record.FoodX[j / Lanes][j % Lanes] = static_cast<std::int16_t>(x);
    Record.FoodY[j / Lanes][j % Lanes] = static_cast<std::int16_t>(y);
}

// The nearest food within the search bound, or -1, every item being inside a garden of at
// most 32768 cells a side.
inline int TLaneIndex::LaneNearest(std::int32_t x, std::int32_t y) const
{
    using namespace LaneDetail;
    const TLanes first = { 0, 1, 2, 3, 4, 5, 6, 7 };
    const TLanes padding = first + Splat((FoodBlocks - 1) * Lanes) >= Splat(FoodSlots);
    const TLanes reach = Splat(Reach);
    const TLanes bound = Splat(SearchBound);
    const TLanes vx = Splat(x);
    const TLanes vy = Splat(y);
    TLanes d[FoodBlocks];
    TLanes best = bound;
    for (int b = 0; b < FoodBlocks; ++b) {
        // Differences clamped to the reach: exact below the bound, at least the bound above.
        const TLanes dx = Max(Min(Record.FoodX[b] - vx, reach), -reach);
        const TLanes dy = Max(Min(Record.FoodY[b] - vy, reach), -reach);
        d[b] = dx * dx + dy * dy;
        if (b == FoodBlocks - 1)
            d[b] = padding ? bound : d[b];
        best = Min(best, d[b]);
    }
    const std::int16_t nearest = LeastLane(best);
    if (nearest >= SearchBound)
        return -1;
    for (int b = 0;; ++b)
        if (const int l = FirstEqual(d[b], nearest); l >= 0)
            return b * Lanes + l;
}

} // namespace Flitters
