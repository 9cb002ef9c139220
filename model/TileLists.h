// The grid index's tiles: the garden cut into square tiles of 2^Shift cells a side, each with
// two short lists of the slots on it, one of food items and one of flitters. A list is held in
// blocks of seven lanes of one cache line each: a tile's first blocks side by side, further
// ones, always full, from a pool. A move within a tile rewrites a lane; a move to another
// tile takes the last entry of the first block into the gap and adds the slot to the new
// tile's first block, moving a full one behind it to make room.
#pragma once

#include "Flitters.h"
#include "LargeArrays.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Flitters {

class TTileLists {
public:
    static constexpr int Lanes = 7;
    // The 16-bit coordinates of an unused lane, beyond every tile.
    static constexpr std::int16_t Unused = 16384;
    // Tiles of at most 2^MaxShift cells a side, so that a cell's place in its tile fits in 16
    // bits, below Unused.
    static constexpr int MaxShift = 14;

    // Seven lanes of a list, and an eighth that keeps the block's own state where a scan of all
    // eight lanes can never take it for a slot.
    class alignas(64) TBlock {
    public:
        // Lane l's cell from the tile's corner (Unused for a lane not in use), and its slot's
        // number among the food items or among the flitters.
        std::int16_t X(int l) const { return XY[2 * std::size_t(l)]; }
        std::int16_t Y(int l) const { return XY[2 * std::size_t(l) + 1]; }
        std::int32_t Number(int l) const { return Numbers[l]; }
        // Lanes [0, Used()) hold slots; the others hold Unused.
        int Used() const { return XY[15]; }
        // The list's next block, or -1.
        std::int32_t Next() const { return Numbers[7]; }
        // The eight lanes' cells as pairs of 16 bits, x then y, for scans of eight lanes at once:
        // the eighth lane's x is Unused, so it lies beyond every tile too.
        const std::int16_t* Cells() const { return XY; }

    private:
        friend class TTileLists;
        void Set(int l, std::int16_t x, std::int16_t y, std::int32_t number)
        {
            XY[2 * std::size_t(l)] = x;
            XY[2 * std::size_t(l) + 1] = y;
            Numbers[l] = number;
        }
        void SetUsed(int used) { XY[15] = static_cast<std::int16_t>(used); }
        void SetNext(std::int32_t next) { Numbers[7] = next; }

        std::int16_t XY[16];
        std::int32_t Numbers[8];
    };
    static_assert(sizeof(TBlock) == 64);

    // A lane's place among all the blocks.
    class TLaneAddress {
    public:
        TLaneAddress() = default; // no lane
        TLaneAddress(std::size_t block, int lane)
            : Packed(static_cast<std::int32_t>(block) * 8 + lane)
        {
        }
        bool None() const { return Packed < 0; }
        std::size_t Block() const { return static_cast<std::size_t>(Packed >> 3); }
        int Lane() const { return Packed & 7; }
        friend bool operator==(TLaneAddress, TLaneAddress) = default;

    private:
        std::int32_t Packed = -1;
    };

    // Tiles of 2^shift cells a side along a side of the garden.
    static std::size_t Along(std::int32_t side, int shift)
    {
        return static_cast<std::size_t>(
            (std::uint64_t(side) + (std::uint64_t { 1 } << shift) - 1) >> shift);
    }
    // The pool's blocks are full, so it never needs more than one for every seven slots.
    static std::size_t PoolBlocks(std::size_t slots) { return slots / Lanes; }

    // Empty lists for slots [0, slots), the first flitterSlots of them flitters, on tiles of
    // 2^shift cells a side over a garden of width x height cells.
    void Reset(
        int shift, std::int32_t width, std::int32_t height, std::size_t slots, int flitterSlots);

    int Shift() const { return TileShift; }
    std::size_t Columns() const { return TileColumns; }
    // A cell's place in its tile: its coordinates' low Shift() bits.
    std::int32_t Mask() const { return TileMask; }
    std::size_t TileOf(std::int32_t x, std::int32_t y) const
    {
        return static_cast<std::size_t>(y >> TileShift) * TileColumns
            + static_cast<std::size_t>(x >> TileShift);
    }
    // A tile's first block of food items, and of flitters just after it.
    static std::size_t FoodHead(std::size_t tile) { return 2 * tile; }
    static std::size_t FlitterHead(std::size_t tile) { return 2 * tile + 1; }
    template <bool Food> static std::size_t Head(std::size_t tile)
    {
        return Food ? FoodHead(tile) : FlitterHead(tile);
    }
    const TBlock& Block(std::size_t b) const { return Blocks[b]; }
    // Slot's lane address on its way into the cache; always inlined, as a function whose only
    // effect is to prefetch is dropped out of line.
    [[gnu::always_inline]] void PrefetchLane(std::size_t slot) const
    {
        __builtin_prefetch(&LaneOf[slot]);
    }

    // The blocks of flitter slot's tile, on their way into the cache, found from its lane
    // rather than from its cell: the lane's block, mostly the tile's first block of flitters,
    // and the block before it, then the tile's first block of food. Nothing for a flitter in
    // no list. Always inlined, as above.
    [[gnu::always_inline]] void PrefetchFlitterTile(std::size_t slot) const
    {
        const TLaneAddress at = LaneOf[slot];
        if (at.None())
            return;
        // A flitter's lane is never in block 0, the first tile's food.
        const TBlock* const block = &Blocks[at.Block()];
        __builtin_prefetch(block);
        __builtin_prefetch(block - 1);
    }

    // Some slot of the tile is on (x, y), a cell of the tile.
    bool Holds(std::size_t tile, std::int32_t x, std::int32_t y) const
    {
        const auto qx = static_cast<std::int16_t>(x & Mask());
        const auto qy = static_cast<std::int16_t>(y & Mask());
#if defined(__SSE2__)
        // The two first blocks, side by side, at once; mostly they are the whole lists.
        const TBlock* const heads = &Blocks[FoodHead(tile)];
        const __m128i q = _mm_set1_epi32(static_cast<std::int32_t>(PlaceInTile(x, y)));
        const __m128i* food = reinterpret_cast<const __m128i*>(heads[0].Cells());
        const __m128i* flitters = reinterpret_cast<const __m128i*>(heads[1].Cells());
        const __m128i same = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(_mm_load_si128(food), q),
                                              _mm_cmpeq_epi32(_mm_load_si128(food + 1), q)),
            _mm_or_si128(_mm_cmpeq_epi32(_mm_load_si128(flitters), q),
                _mm_cmpeq_epi32(_mm_load_si128(flitters + 1), q)));
        if (_mm_movemask_epi8(same) != 0)
            return true;
        // Mostly neither list goes on: both next blocks are -1, and so is their AND.
        if ((heads[0].Next() & heads[1].Next()) < 0) [[likely]]
            return false;
        return (heads[0].Next() >= 0 && ListHolds(std::size_t(heads[0].Next()), qx, qy))
            || (heads[1].Next() >= 0 && ListHolds(std::size_t(heads[1].Next()), qx, qy));
#else
        return ListHolds(FoodHead(tile), qx, qy) || ListHolds(FlitterHead(tile), qx, qy);
#endif
    }

    // Slot, not in any list, now stands on cell, inside the garden.
    void Place(int slot, TCell cell);
    // Slot leaves cell, where it stood in a list.
    void Remove(int slot, TCell cell);
    // The usual move, within the slot's tile: its lane takes the new cell. False, changing
    // nothing, for a move to another tile or of a slot in no list.
    bool MoveWithinTile(int slot, TCell old, TCell cell)
    {
        const TLaneAddress at = LaneOf[std::size_t(slot)];
        if (at.None() || !SameTile(old, cell))
            return false;
        SetCell(at, cell);
        return true;
    }
    // Any move of a slot in a list to cell, inside the garden: within its tile, or to the new
    // tile's list. False, changing nothing, for a slot in no list.
    [[gnu::always_inline]] bool Move(int slot, TCell old, TCell cell)
    {
        return SameTile(old, cell) ? MoveWithinTile(slot, old, cell) : ChangeTile(slot, old, cell);
    }
    // The same for a move known to leave the slot's tile.
    [[gnu::always_inline]] bool ChangeTile(int slot, TCell old, TCell cell)
    {
        const TLaneAddress at = LaneOf[std::size_t(slot)];
        if (at.None())
            return false;
        MoveAcross(slot, at, old, cell);
        return true;
    }

    std::size_t Bytes() const
    {
        return Blocks.capacity() * sizeof(TBlock) + LaneOf.capacity() * sizeof(TLaneAddress);
    }

    // A cell's place in its tile as a lane holds it, x in the low and y in the high 16 bits:
    // both below 2^MaxShift, so neither needs its sign cut off.
    std::uint32_t PlaceInTile(std::int32_t x, std::int32_t y) const
    {
        static_assert(std::endian::native == std::endian::little, "a lane's x comes first");
        return static_cast<std::uint32_t>(x & Mask())
            | static_cast<std::uint32_t>(y & Mask()) << 16;
    }

#if defined(__SSE2__)
    // A cell's coordinates, given from its tile's corner, as a lane's pair of 16 bits, in
    // every lane: what a block's lanes are compared with.
    static __m128i Pair(std::int32_t qx, std::int32_t qy)
    {
        return _mm_set1_epi32(static_cast<std::int32_t>(
            std::uint32_t(std::uint16_t(qx)) | (std::uint32_t(std::uint16_t(qy)) << 16)));
    }
#endif

private:
    bool ListHolds(std::size_t b, std::int16_t qx, std::int16_t qy) const
    {
        for (;;) {
            const TBlock& k = Blocks[b];
#if defined(__SSE2__)
            const __m128i q = Pair(qx, qy);
            const __m128i* xy = reinterpret_cast<const __m128i*>(k.Cells());
            const __m128i same = _mm_or_si128(
                _mm_cmpeq_epi32(_mm_load_si128(xy), q), _mm_cmpeq_epi32(_mm_load_si128(xy + 1), q));
            if (_mm_movemask_epi8(same) != 0)
                return true;
#else
            for (int l = 0; l < Lanes; ++l)
                if (k.X(l) == qx && k.Y(l) == qy)
                    return true;
#endif
            if (k.Next() < 0)
                return false;
            b = static_cast<std::size_t>(k.Next());
        }
    }
    bool SameTile(TCell a, TCell b) const
    {
        return (((a.X ^ b.X) | (a.Y ^ b.Y)) >> TileShift) == 0;
    }
    // Lane at takes cell, of its tile.
    void SetCell(TLaneAddress at, TCell cell)
    {
        const std::uint32_t pair = PlaceInTile(cell.X, cell.Y);
        std::memcpy(&Blocks[at.Block()].XY[2 * std::size_t(at.Lane())], &pair, sizeof pair);
    }
    // A slot's list, among the food items' or the flitters', on cell's tile.
    std::size_t HeadOf(bool food, TCell cell) const
    {
        const std::size_t tile = TileOf(cell.X, cell.Y);
        return food ? FoodHead(tile) : FlitterHead(tile);
    }
    // The slot at lane at leaves the list from block head; its own lane address is left as it
    // was.
    [[gnu::always_inline]] void Leave(TLaneAddress at, std::size_t head, bool food);
    // Slot joins the list from block head on cell.
    [[gnu::always_inline]] void Join(int slot, TCell cell, std::size_t head, bool food);
    // Move's change of tile, inlined where Move is (GridIndex.cpp's out-of-line Move, not the
    // step's usual move within a tile), so that the change costs one call.
    [[gnu::always_inline]] void MoveAcross(int slot, TLaneAddress at, TCell old, TCell cell);
    static TBlock EmptyBlock();
    std::int32_t NewBlock();
    // Place's room in a full first block, by a new block behind it, and Remove's filling of an
    // empty first block from the next one.
    [[gnu::noinline]] void MakeRoom(std::size_t head, bool food);
    [[gnu::noinline]] void TakeNext(std::size_t head, bool food);
    // The slot of a lane's number in a food or a flitter list.
    std::size_t SlotOf(bool food, std::int32_t number) const
    {
        return static_cast<std::size_t>(food ? FlitterSlots + number : number);
    }

    int TileShift = 0;
    std::int32_t TileMask = 0; // (1 << TileShift) - 1, kept as the step asks it at every turn
    std::size_t TileColumns = 0;
    int FlitterSlots = 0;
    TLargeVector<TBlock> Blocks; // [0, 2 * tiles): the tiles' first blocks; then the pool
    std::int32_t FreeBlocks = -1; // pool blocks not in use, linked through Next
    TLargeVector<TLaneAddress> LaneOf; // each slot's lane, none for a slot outside the garden
};

// Inline wherever a slot joins or leaves a list: in Place, Remove and Move. A lane's cell is
// copied as one 32-bit pair.
inline void TTileLists::Join(int slot, TCell cell, std::size_t head, bool food)
{
    if (Blocks[head].Used() == Lanes) [[unlikely]]
        MakeRoom(head, food);
    TBlock& block = Blocks[head];
    const int lane = block.Used();
    block.SetUsed(lane + 1);
    SetCell({ head, lane }, cell);
    block.Numbers[lane] = food ? slot - FlitterSlots : slot;
    LaneOf[std::size_t(slot)] = { head, lane };
}

inline void TTileLists::Leave(TLaneAddress at, std::size_t head, bool food)
{
    // The first block's last entry fills the gap.
    TBlock& first = Blocks[head];
    const int last = first.Used() - 1;
    if (!(at == TLaneAddress { head, last })) {
        TBlock& gap = Blocks[at.Block()];
        std::memcpy(&gap.XY[2 * std::size_t(at.Lane())], &first.XY[2 * std::size_t(last)],
            2 * sizeof(std::int16_t));
        const std::int32_t moved = first.Number(last);
        gap.Numbers[at.Lane()] = moved;
        LaneOf[SlotOf(food, moved)] = at;
    }
    first.Set(last, Unused, Unused, -1);
    first.SetUsed(last);
    if (last == 0 && first.Next() >= 0) [[unlikely]]
        TakeNext(head, food);
}

inline void TTileLists::MoveAcross(int slot, TLaneAddress at, TCell old, TCell cell)
{
    // Apart for food and for flitters, each with its own list's arithmetic.
    if (slot >= FlitterSlots) {
        Leave(at, HeadOf(true, old), true);
        Join(slot, cell, HeadOf(true, cell), true);
    } else {
        Leave(at, HeadOf(false, old), false);
        Join(slot, cell, HeadOf(false, cell), false);
    }
}

} // namespace Flitters
