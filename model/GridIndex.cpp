#include "GridIndex.h"

#include "Rules.h"
#include "ScanIndex.h"
#include "SearchKey.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Flitters {

namespace {

    // The limits of Serves: slot numbers below 2^26 and gardens below 2^38 cells, which keeps
    // one side below 2^19, so that no squared distance between an inside cell and a lane,
    // used or not, overflows.
    constexpr std::uint64_t MaxSlots = (std::uint64_t { 1 } << 26) - 1;
    constexpr std::uint64_t MaxCells = (std::uint64_t { 1 } << 38) - 1;
    // The near scan works in 16-bit differences: for boxes of half-width up to NearReach on
    // tiles of up to 2^NearShift cells a side, every difference from a lane, used or not,
    // stays within 16 bits, the squared distances within 31, and an unused lane lies farther
    // than the bound. From the tile's corner the asked cell lies in [-4096, 8192) and a lane
    // at [0, 4096) or at Unused (16384), so a difference lies in (-20480, 8192); a squared
    // distance is below 2 * 20480^2 < 2^31; an unused lane is 8192 or more away on x, 2^26
    // squared, beyond any bound of reach NearReach or less, which is below 4097^2 < 2^25.
    constexpr int NearShift = 12;
    constexpr std::int64_t NearReach = 4096;

    std::int64_t IntegerSqrt(std::int64_t v)
    {
        auto r = static_cast<std::int64_t>(std::sqrt(static_cast<double>(v)));
        while (r > 0 && r * r > v)
            --r;
        while ((r + 1) * (r + 1) <= v)
            ++r;
        return r;
    }

    // A slot's cell as one 64-bit word, from the cell or from the slot's first eight bytes.
    std::uint64_t CellWord(const void* cell)
    {
        static_assert(offsetof(TFlitter, Y) == 4 && offsetof(TFood, Y) == 4);
        std::uint64_t word;
        std::memcpy(&word, cell, sizeof word);
        return word;
    }

    // What the pass between steps finds written from outside: some cell, some health.
    struct TWritten {
        bool Cells;
        bool Healths;
    };

    // The flitters' cells against the index's (at), and with Healths their healths against the
    // tree's leaves (THealthTree::LeafKeys): every difference is OR-ed in, without a branch on
    // it.
    template <bool Healths>
    TWritten FlittersWritten(const TFlitter* f, const TCell* at, std::size_t n,
        const std::uint64_t* leaves, std::int64_t offset)
    {
        static_assert(offsetof(TFlitter, Health) == 8);
        std::uint64_t cells = 0, healths = 0;
        std::size_t i = 0;
#if defined(__SSE2__)
        // Two flitters at once, from the first 16 bytes of each: X, Y, Health and Age.
        __m128i cellsDiffer = _mm_setzero_si128(), healthsDiffer = _mm_setzero_si128();
        // A health h plus 2^31 is h's 32 bits with the sign bit flipped, read as unsigned: so it
        // is widened with zeros, and the leaves are compared less the base alone.
        const __m128i base = _mm_set1_epi64x(offset - (std::int64_t { 1 } << 31));
        const __m128i sign = _mm_set1_epi32(std::numeric_limits<std::int32_t>::min());
        const __m128i zero = _mm_setzero_si128();
#pragma GCC unroll 4
        for (; i + 2 <= n; i += 2) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + i + 1));
            const __m128i kept = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + i));
            cellsDiffer = _mm_or_si128(cellsDiffer, _mm_xor_si128(_mm_unpacklo_epi64(a, b), kept));
            if constexpr (Healths) {
                // The two healths plus 2^31 in 64 bits, against the leaves' less the base.
                const __m128i wide
                    = _mm_unpacklo_epi32(_mm_xor_si128(_mm_unpackhi_epi32(a, b), sign), zero);
                const __m128i leaf = _mm_sub_epi64(
                    _mm_srli_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(leaves + i)),
                        THealthTree::IndexBits),
                    base);
                healthsDiffer = _mm_or_si128(healthsDiffer, _mm_xor_si128(leaf, wide));
            }
        }
        cells = _mm_movemask_epi8(_mm_cmpeq_epi32(cellsDiffer, zero)) != 0xFFFF;
        healths = _mm_movemask_epi8(_mm_cmpeq_epi32(healthsDiffer, zero)) != 0xFFFF;
#endif
        for (; i < n; ++i) {
            cells |= CellWord(f + i) ^ CellWord(at + i);
            if constexpr (Healths)
                healths |= (leaves[i] >> THealthTree::IndexBits)
                    ^ static_cast<std::uint64_t>(f[i].Health + offset);
        }
        return { cells != 0, healths != 0 };
    }

    // The food items' cells against the index's.
    bool FoodWritten(const TFood* food, const TCell* at, std::size_t n)
    {
        std::uint64_t cells = 0;
        std::size_t j = 0;
#if defined(__SSE2__)
        // Two items at once, from the first eight bytes of each.
        __m128i differ = _mm_setzero_si128();
#pragma GCC unroll 4
        for (; j + 2 <= n; j += 2) {
            const __m128i two = _mm_castpd_si128(_mm_loadh_pd(
                _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(food + j))),
                reinterpret_cast<const double*>(food + j + 1)));
            differ = _mm_or_si128(differ,
                _mm_xor_si128(two, _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + j))));
        }
        cells = _mm_movemask_epi8(_mm_cmpeq_epi32(differ, _mm_setzero_si128())) != 0xFFFF;
#endif
        for (; j < n; ++j)
            cells |= CellWord(food + j) ^ CellWord(at + j);
        return cells != 0;
    }

} // namespace

bool TGridIndex::Serves(const TWorld& world)
{
    const std::uint64_t slots = world.Population.size() + world.Food.size();
    return world.FieldWidth >= 1 && world.FieldHeight >= 1 && !world.Population.empty()
        && !world.Food.empty() && slots < MaxSlots
        && world.Population.size() < THealthTree::MostFlitters
        && std::uint64_t(world.FieldWidth) * std::uint64_t(world.FieldHeight) < MaxCells;
}

void TGridIndex::Sync(TWorld& world)
{
    World = &world;
    Asker = -1;
    // The loss of the step that ran raised the leaves; the next step's may differ.
    const std::int64_t ran = Tree.SetLoss(world.HealthLoss);
    if (!Built || Width != world.FieldWidth || Height != world.FieldHeight
        || std::size_t(FlitterSlots) != world.Population.size()
        || std::size_t(FoodSlots) != world.Food.size()) {
        Rebuild();
        return;
    }
    // The tree outlasts a step in which every flitter's turn raised its leaf. It is built again
    // when only some were, when its base grows too large, or when a health was written from
    // outside (compared below).
    Tree.StepEnded(FlitterSlots, ran);
    // Circles drawn in more than one turn in eight, or none kept yet (every turn draws one):
    // their quadrants are worth asking ahead.
    QuadrantsAhead = !CirclesKept || CirclesDrawn > FlitterSlots / 8;
    CirclesDrawn = 0;
    // Slots written from outside since the last call: found in one pass over the flitters and
    // one over the food, without a branch on what they find, then moved one by one.
    const auto n = std::size_t(FlitterSlots);
    const TWritten written = Tree.Built()
        ? FlittersWritten<true>(
            world.Population.data(), At.data(), n, Tree.LeafKeys(), Tree.HealthOffset())
        : FlittersWritten<false>(world.Population.data(), At.data(), n, nullptr, 0);
    if (written.Healths)
        Tree.Drop();
    if (!written.Cells && !FoodWritten(world.Food.data(), At.data() + n, std::size_t(FoodSlots)))
        return;
    auto same
        = [](const TCell& kept, const auto& slot) { return CellWord(&kept) == CellWord(&slot); };
    for (int i = 0; i < FlitterSlots; ++i)
        if (!same(At[std::size_t(i)], world.Population[std::size_t(i)])) [[unlikely]]
            FlitterMoved(
                i, { world.Population[std::size_t(i)].X, world.Population[std::size_t(i)].Y });
    for (int j = 0; j < FoodSlots; ++j)
        if (!same(At[FoodSlot(j)], world.Food[std::size_t(j)])) [[unlikely]]
            FoodMoved(j, { world.Food[std::size_t(j)].X, world.Food[std::size_t(j)].Y });
}

void TGridIndex::Rebuild()
{
    const TWorld& w = *World;
    Built = true;
    Width = w.FieldWidth;
    Height = w.FieldHeight;
    FlitterSlots = static_cast<int>(w.Population.size());
    FoodSlots = static_cast<int>(w.Food.size());
    const auto slots = std::size_t(FlitterSlots) + std::size_t(FoodSlots);
    const std::uint64_t cells = std::uint64_t(Width) * std::uint64_t(Height);

    // A tile for every three slots or so, so that a tile's lists are mostly one block or
    // none, as far as the allowance of 64 bytes a slot and a bit a cell leaves room for two
    // blocks a tile after what each slot keeps and the pool. Blocks in the pool are full, so
    // it never needs more than one for every seven slots: the index never grows.
    using TBlock = TTileLists::TBlock;
    const std::uint64_t allowance = 64 * slots + cells / 8;
    const std::uint64_t kept = slots * (sizeof(TCell) + sizeof(TTileLists::TLaneAddress))
        + std::size_t(FlitterSlots) * (sizeof(TCircle) + 2 * sizeof(std::uint64_t))
        + TTileLists::PoolBlocks(slots) * sizeof(TBlock);
    const std::uint64_t room = allowance > kept ? allowance - kept : 0;
    auto tiles = [&](int shift) {
        return TTileLists::Along(Width, shift) * TTileLists::Along(Height, shift);
    };
    int shift = 0;
    while (shift < TTileLists::MaxShift
        && (3 * tiles(shift) > slots || 2 * sizeof(TBlock) * tiles(shift) > room))
        ++shift;
    Tiles.Reset(shift, Width, Height, slots, FlitterSlots);

    At.assign(slots, {});
    Sums = {};
    Circles.assign(static_cast<std::size_t>(FlitterSlots), {});
    Outside.Clear();
    CirclesKept = false;
    // Slot by slot into the tiles' lists, in no order of place (a loaded or copied world's, or
    // the set-up's draws): the list the slot PrefetchAhead on joins is asked of memory
    // meanwhile.
    auto cellOf = [&](std::size_t s) -> TCell {
        if (s < std::size_t(FlitterSlots))
            return { w.Population[s].X, w.Population[s].Y };
        const TFood& food = w.Food[s - std::size_t(FlitterSlots)];
        return { food.X, food.Y };
    };
    for (std::size_t s = 0; s < slots; ++s) {
        if (s + PrefetchAhead < slots) {
            const TCell ahead = cellOf(s + PrefetchAhead);
            if (Inside(ahead.X, ahead.Y)) {
                const std::size_t tile = Tiles.TileOf(ahead.X, ahead.Y);
                __builtin_prefetch(&Tiles.Block(s + PrefetchAhead < std::size_t(FlitterSlots)
                        ? TTileLists::FlitterHead(tile)
                        : TTileLists::FoodHead(tile)));
            }
        }
        const TCell cell = cellOf(s);
        Place(static_cast<int>(s), cell);
        if (s >= std::size_t(FlitterSlots)) {
            Sums.X += cell.X;
            Sums.Y += cell.Y;
        }
    }

    // The drift allowed from a circle's centre is also held to half the items' mean spacing:
    // a circle answers only while sqrt(Clear) - sqrt(drift) is more than its nearer item's
    // distance, which beyond that it seldom is, and every cell of drift widens the box of
    // flitters that arriving food asks (ClearReach - 1 + MaxDrift a side), in crowded gardens
    // the main cost of regrowth.
    const auto perItem = static_cast<std::int64_t>(cells / FoodSlots);
    ClearReach = std::clamp(std::int32_t { 1 } << std::min(Tiles.Shift(), 30), 8, MostClearReach);
    MaxDrift = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(IntegerSqrt(perItem / 4), 1, std::min(MostDrift, ClearReach / 2)));
    // A first box that holds a few items on average.
    FirstReach = static_cast<std::int32_t>(
        std::min<std::int64_t>(IntegerSqrt(perItem) + 1, std::numeric_limits<std::int32_t>::max()));
    // An arrival's box of flitters: each row of tiles reaches as far left and right as the
    // greatest squared distance leaves room for beyond the row's least distance from the cell.
    ArrivalReach = ClearReach - 1 + MaxDrift;
    // (ClearReach + sqrt(2) MaxDrift)^2, rounded down.
    ArrivalFarthest = static_cast<std::int32_t>(std::int64_t { ClearReach } * ClearReach
        + 2 * std::int64_t { MaxDrift } * MaxDrift
        + IntegerSqrt(8 * std::int64_t { ClearReach } * ClearReach * MaxDrift * MaxDrift));
    for (std::int32_t gy = 0; gy <= ArrivalReach; ++gy)
        ArrivalHalf[std::size_t(gy)]
            = static_cast<std::int32_t>(std::min<std::int64_t>(ArrivalReach,
                IntegerSqrt(std::int64_t { ArrivalFarthest } - std::int64_t { gy } * gy)));
    ClearFor = 0;
    FoundItem = -1;
    QuadrantsAhead = true;
    CirclesDrawn = 0;
    Tree.Drop();
    PrefetchTurns = Bytes() >= PrefetchBytes;
    // The world's own large arrays are read at random too (a contest's partner, a meal's item):
    // in ordinary pages each such read, and each prefetch, waits on the address translation.
    if (PrefetchTurns) {
        AskHugePages(w.Population.data(), w.Population.size() * sizeof(TFlitter));
        AskHugePages(w.Food.data(), w.Food.size() * sizeof(TFood));
    }
    Quadrants = Tiles.Shift() >= 1 && Tiles.Shift() <= NearShift;
    AheadHalf = std::int64_t { 1 } << Tiles.Shift() >> 1;
    AheadLast = { Width - 1, Height - 1 };
}

void TGridIndex::Move(int slot, TCell cell)
{
    const TCell old = At[slot];
    if (old == cell)
        return;
    // Within the garden a slot in the tiles' lists moves in them, to another tile too.
    if (Inside(cell.X, cell.Y) && Tiles.Move(slot, old, cell)) {
        At[std::size_t(slot)] = cell;
        return;
    }
    Relocate(slot, cell);
}

void TGridIndex::MovedOffTile(int slot, TCell cell, bool inside)
{
    if (inside && Tiles.ChangeTile(slot, At[std::size_t(slot)], cell)) {
        At[std::size_t(slot)] = cell;
        return;
    }
    Relocate(slot, cell);
}

void TGridIndex::Relocate(int slot, TCell cell)
{
    Remove(slot);
    Place(slot, cell);
}

void TGridIndex::Place(int slot, TCell cell)
{
    At[std::size_t(slot)] = cell;
    if (Inside(cell.X, cell.Y))
        Tiles.Place(slot, cell);
    else
        Outside.Add(slot, cell, slot >= FlitterSlots);
}

void TGridIndex::Remove(int slot)
{
    const TCell cell = At[std::size_t(slot)];
    if (Inside(cell.X, cell.Y))
        Tiles.Remove(slot, cell);
    else
        Outside.Remove(slot, slot >= FlitterSlots);
}

// Shows keys the search keys of the slots of the list from block b, for a cell given from the
// list's tile's corner within the near scan's limits; a flitter on the row or the column of
// the cell does not count. Eight lanes at once: the squared distances, then the keys of only
// those lanes that can be among the nearest so far.
template <bool Food, typename Keys>
[[gnu::always_inline]] inline void TGridIndex::ScanNear(
    std::size_t b, TNearCell cell, Keys& keys) const
{
#if defined(__SSE2__)
    const __m128i q = cell.Q;
#else
    const std::int32_t x = cell.X, y = cell.Y;
#endif
    for (;;) {
        const TTileLists::TBlock& k = Tiles.Block(b);
        const std::int32_t limit = keys.Limit();
        // The lanes' squared distances, and those no farther than the keys' limit (never
        // above the bound, so no key needs the bound's cap).
        alignas(16) std::int32_t d[8];
        unsigned lanes;
#if defined(__SSE2__)
        const __m128i* xy = reinterpret_cast<const __m128i*>(k.Cells());
        const __m128i da = _mm_sub_epi16(q, _mm_load_si128(xy));
        const __m128i dc = _mm_sub_epi16(q, _mm_load_si128(xy + 1));
        const __m128i sa = _mm_madd_epi16(da, da);
        const __m128i sc = _mm_madd_epi16(dc, dc);
        _mm_store_si128(reinterpret_cast<__m128i*>(d), sa);
        _mm_store_si128(reinterpret_cast<__m128i*>(d + 4), sc);
        const __m128i over = _mm_set1_epi32(limit + 1);
        __m128i ca = _mm_cmplt_epi32(sa, over);
        __m128i cc = _mm_cmplt_epi32(sc, over);
        if constexpr (!Food) {
            // Off the row and the column: both differences nonzero.
            const __m128i zero = _mm_setzero_si128();
            ca = _mm_and_si128(ca, _mm_cmpeq_epi32(_mm_cmpeq_epi16(da, zero), zero));
            cc = _mm_and_si128(cc, _mm_cmpeq_epi32(_mm_cmpeq_epi16(dc, zero), zero));
        }
        lanes = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(ca)))
            | (static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(cc))) << 4);
#else
        lanes = 0;
        for (int l = 0; l < 8; ++l) {
            const std::int32_t dx = x - k.X(l), dy = y - k.Y(l);
            d[l] = dx * dx + dy * dy;
            if (d[l] <= limit && (Food || (dx != 0 && dy != 0)))
                lanes |= 1u << l;
        }
#endif
        // Few lanes come this far.
        for (; lanes != 0; lanes &= lanes - 1) {
            const int l = std::countr_zero(lanes);
            keys.Add(
                (static_cast<std::uint64_t>(d[l]) << 32) | static_cast<std::uint32_t>(k.Number(l)));
        }
        if (k.Next() < 0)
            return;
        b = static_cast<std::size_t>(k.Next());
    }
}

// The same for any point and bound, lane by lane, in whole coordinates.
template <bool Food, typename Keys>
void TGridIndex::ScanFar(
    std::size_t tile, std::int32_t x, std::int32_t y, std::int64_t bound, Keys& keys) const
{
    const auto ox = static_cast<std::int32_t>((tile % Tiles.Columns()) << Tiles.Shift());
    const auto oy = static_cast<std::int32_t>((tile / Tiles.Columns()) << Tiles.Shift());
    for (std::size_t b = TTileLists::Head<Food>(tile);;) {
        const TTileLists::TBlock& k = Tiles.Block(b);
        for (int l = 0; l < k.Used(); ++l) {
            const std::int32_t cx = ox + k.X(l), cy = oy + k.Y(l);
            if (!Food && (cx == x || cy == y))
                continue;
            keys.Add(SearchKey(
                SquaredDistance(x, y, cx, cy), bound, static_cast<std::uint32_t>(k.Number(l))));
        }
        if (k.Next() < 0)
            return;
        b = static_cast<std::size_t>(k.Next());
    }
}

// Shows keys the slots in boxes of growing half-width r, from the given one, over the tiles,
// until no slot outside the tiles searched can be as near as the nearest found, or the box
// reaches reach. Returns a squared distance that every slot not shown lies at or beyond
// (at most bound).
template <bool Food, typename Keys>
[[gnu::always_inline]] inline std::int64_t TGridIndex::SearchBoxes(std::int32_t x, std::int32_t y,
    std::int64_t bound, std::int64_t reach, std::int64_t r, Keys& keys) const
{
    const bool inside = Inside(x, y);
    const int shift = Tiles.Shift();
    if (inside && reach <= NearReach && shift <= NearShift) {
        const std::int32_t mask = Tiles.Mask();
        if (r >= reach && x >= r && y >= r && ((x - r) >> shift) == ((x + r) >> shift)
            && ((y - r) >> shift) == ((y + r) >> shift)) {
            // A box inside one tile, the touching questions' usual case.
            const std::size_t tile = Tiles.TileOf(x, y);
            ScanNear<Food>(TTileLists::Head<Food>(tile), x & mask, y & mask, keys);
            return bound;
        }
        return GrowBoxes<Food, true>(x, y, bound, reach, r, keys);
    }
    return GrowBoxes<Food, false>(x, y, bound, reach, r, keys);
}

// Inlined into both searches, which ask it at every box.
[[gnu::always_inline]] inline std::int64_t TGridIndex::GapPast(std::int32_t x, std::int32_t y,
    std::size_t tx0, std::size_t tx1, std::size_t ty0, std::size_t ty1) const
{
    const int shift = Tiles.Shift();
    const std::int64_t left = std::int64_t(tx0) << shift;
    const std::int64_t right
        = std::min<std::int64_t>((std::int64_t(tx1 + 1) << shift) - 1, Width - 1);
    const std::int64_t top = std::int64_t(ty0) << shift;
    const std::int64_t bottom
        = std::min<std::int64_t>((std::int64_t(ty1 + 1) << shift) - 1, Height - 1);
    std::int64_t gap = std::int64_t { 1 } << 31;
    if (left > 0)
        gap = std::min(gap, x - left + 1);
    if (right < Width - 1)
        gap = std::min(gap, right + 1 - x);
    if (top > 0)
        gap = std::min(gap, y - top + 1);
    if (bottom < Height - 1)
        gap = std::min(gap, bottom + 1 - y);
    return std::max<std::int64_t>(gap, 0);
}

template <bool Food, bool Near, typename Keys>
[[gnu::noinline]] std::int64_t TGridIndex::GrowBoxes(std::int32_t x, std::int32_t y,
    std::int64_t bound, std::int64_t reach, std::int64_t r, Keys& shown) const
{
    // The keys in a local of the search's own, which the scans keep in registers from block
    // to block rather than in memory the caller could read; handed back on return.
    Keys keys = shown;
    auto done = [&](std::int64_t beyond) {
        shown = keys;
        return beyond;
    };
    const int shift = Tiles.Shift();
    const std::size_t columns = Tiles.Columns();
    for (;;) {
        const std::int64_t x0 = std::max<std::int64_t>(x - r, 0);
        const std::int64_t x1 = std::min<std::int64_t>(std::int64_t { x } + r, Width - 1);
        const std::int64_t y0 = std::max<std::int64_t>(y - r, 0);
        const std::int64_t y1 = std::min<std::int64_t>(std::int64_t { y } + r, Height - 1);
        std::int64_t gap = 0; // no slot outside the searched cells is nearer on either axis
        if (x0 <= x1 && y0 <= y1) {
            const std::size_t tx0 = std::size_t(x0 >> shift), tx1 = std::size_t(x1 >> shift);
            const std::size_t ty0 = std::size_t(y0 >> shift), ty1 = std::size_t(y1 >> shift);
            for (std::size_t ty = ty0; ty <= ty1; ++ty) {
                const std::size_t row = ty * columns;
                if constexpr (Near) {
                    TNearCell q(x - static_cast<std::int32_t>(tx0 << shift),
                        y - static_cast<std::int32_t>(ty << shift));
                    for (std::size_t tx = tx0; tx <= tx1; ++tx, q.NextColumn(shift))
                        ScanNear<Food>(TTileLists::Head<Food>(row + tx), q, keys);
                } else {
                    for (std::size_t tx = tx0; tx <= tx1; ++tx)
                        ScanFar<Food>(row + tx, x, y, bound, keys);
                }
            }
            if (r >= reach)
                return done(bound);
            gap = GapPast(x, y, tx0, tx1, ty0, ty1);
        }
        if (r >= reach)
            return done(bound);
        const auto nearest = static_cast<std::int64_t>(keys.First >> 32);
        if (nearest < gap * gap)
            return done(std::min(bound, gap * gap));
        const std::int64_t next = nearest < bound ? IntegerSqrt(nearest) : 2 * r + 1;
        r = std::min(reach, std::max(r + 1, next));
    }
}

int TGridIndex::TouchingAtEdge(std::int32_t x, std::int32_t y, std::int64_t bound) const
{
    // The diagonal cells inside the garden lie in at most two tiles on each axis; the first
    // flitter of all of theirs. The near scan's limits hold for a cell one beyond a tile, on
    // tiles no larger than its own.
    const int shift = Tiles.Shift();
    if (shift > NearShift)
        return SearchNeighbour(x, y, bound);
    if (shift > 0) {
        // Tiles of two cells a side or more: the cell's own tile, and the one across each
        // edge it lies on (inside the garden), and the one across the corner if both.
        const std::int32_t mask = Tiles.Mask(), side = mask + 1;
        const std::int32_t qx = x & mask, qy = y & mask;
        const int sx = qx == 0 ? -int(x > 0) : int(qx == mask && x + 1 < Width);
        const int sy = qy == 0 ? -int(y > 0) : int(qy == mask && y + 1 < Height);
        const std::size_t tile = Tiles.TileOf(x, y);
        const auto across = static_cast<std::ptrdiff_t>(sy) * std::ptrdiff_t(Tiles.Columns());
        auto touching = [&](std::ptrdiff_t step, int ox, int oy) {
            return std::uint32_t(
                TouchingFlitter(TTileLists::FlitterHead(std::size_t(std::ptrdiff_t(tile) + step)),
                    qx - ox * side, qy - oy * side));
        };
        std::uint32_t first = touching(0, 0, 0);
        if (sx != 0)
            first = std::min(first, touching(sx, sx, 0));
        if (sy != 0) {
            first = std::min(first, touching(across, 0, sy));
            if (sx != 0)
                first = std::min(first, touching(across + sx, sx, sy));
        }
        return first == std::numeric_limits<std::uint32_t>::max() ? -1 : int(first);
    }
    const std::size_t tx0 = std::size_t(std::max(x - 1, 0) >> shift);
    const std::size_t tx1 = std::size_t(std::min(x + 1, Width - 1) >> shift);
    const std::size_t ty0 = std::size_t(std::max(y - 1, 0) >> shift);
    const std::size_t ty1 = std::size_t(std::min(y + 1, Height - 1) >> shift);
    auto first = std::numeric_limits<std::uint32_t>::max();
    for (std::size_t ty = ty0; ty <= ty1; ++ty)
        for (std::size_t tx = tx0; tx <= tx1; ++tx)
            first = std::min(first,
                std::uint32_t(TouchingFlitter(TTileLists::FlitterHead(ty * Tiles.Columns() + tx),
                    x - static_cast<std::int32_t>(tx << shift),
                    y - static_cast<std::int32_t>(ty << shift))));
    return first == std::numeric_limits<std::uint32_t>::max() ? -1 : int(first);
}

int TGridIndex::SearchNeighbour(std::int32_t x, std::int32_t y, std::int64_t bound) const
{
    // Off the row and the column no flitter is nearer than squared distance 2.
    if (bound <= 2)
        return -1;
    if (bound > MaxSearchBound)
        return TScanIndex(*World).NearestNeighbour(x, y, bound);
    TNearest keys { NoneFound(bound) };
    if (!Outside.Empty())
        keys.First = Outside.Nearest(x, y, 0, FlitterSlots, true, keys.First);
    // Otherwise the tiles around, in one box for the touch bound.
    const std::int64_t reach = bound <= 4 ? 1 : IntegerSqrt(bound - 1);
    SearchBoxes<false>(x, y, bound, reach, 1, keys);
    return Found(keys.First, bound);
}

// The searches NearestFood cannot spare.
int TGridIndex::SearchFood(std::int32_t x, std::int32_t y, std::int64_t bound) const
{
    if (bound <= 0)
        return -1;
    if (bound > MaxSearchBound)
        return TScanIndex(*World).NearestFood(x, y, bound);
    std::uint64_t none = NoneFound(bound);
    if (Outside.Food() > 0)
        none = Outside.Nearest(x, y, FlitterSlots, FlitterSlots + FoodSlots, false, none);
    if (bound <= TouchBound) {
        // The touch bound, the step's question after each move: one box of the tiles around.
        TNearest keys { none };
        SearchBoxes<true>(x, y, bound, 1, 1, keys);
        return Found(keys.First, bound);
    }
    // The largest coordinate difference below the bound; the step's bound is the usual one.
    constexpr std::int64_t SearchReach = 99;
    static_assert(SearchReach * SearchReach < SearchBound
        && SearchBound <= (SearchReach + 1) * (SearchReach + 1));
    static_assert(MostClearReach * MostClearReach <= SearchBound);
    const std::int64_t reach = bound == SearchBound ? SearchReach : IntegerSqrt(bound - 1);
    const int asker = Asker;
    TCircle* circle = asker >= 0 ? &Circles[std::size_t(asker)] : nullptr;
    // The step's search by the flitter whose turn it is, from its own cell inside the garden,
    // keeps its circle. From anywhere else it may not: arriving food finds the circles it
    // falls into through their flitters, which must stand near their centres.
    const bool circles = circle && bound == SearchBound && Outside.Food() == 0
        && Tiles.Shift() <= NearShift && Inside(x, y) && At[std::size_t(asker)] == TCell { x, y };
    // The first box of a search over growing boxes: that of the distance of the item the last
    // search found, which holds the answer when the item is still near (and the gap test finds
    // out when none is). Asked only where such a search runs.
    auto firstBox = [&] {
        if (circle && circle->J >= 0) {
            const TCell item = At[FoodSlot(circle->J)];
            if (SquaredDistance(x, y, item.X, item.Y) < bound)
                return AtLeastDistance(
                    std::abs(std::int64_t { x } - item.X), std::abs(std::int64_t { y } - item.Y));
        }
        return std::min<std::int64_t>(reach, FirstReach);
    };
    std::uint64_t best, next = none;
    std::int64_t clear = 0;
    if (circles) {
        ++CirclesDrawn;
        TThreeNearest keys { none, none, none };
        // The quadrant's tiles, which the turn has asked of memory, mostly hold the answer.
        std::int64_t beyond = bound;
        if (Quadrants) {
            beyond = QuadrantFood(x, y, bound, keys);
            const auto nearest = static_cast<std::int64_t>(keys.First >> 32);
            if (nearest >= beyond && beyond < bound) [[unlikely]] {
                FoundItem = -1;
                // A search from the box that holds the nearest found, shown every key afresh.
                const std::int64_t r
                    = nearest < bound ? std::min(reach, IntegerSqrt(nearest)) : firstBox();
                keys = { none, none, none };
                beyond = SearchBoxes<true>(x, y, bound, reach, r, keys);
            }
        } else {
            beyond = SearchBoxes<true>(x, y, bound, reach, firstBox(), keys);
        }
        best = keys.First;
        next = keys.Second;
        clear = std::min({ static_cast<std::int64_t>(keys.Third >> 32), beyond,
            std::int64_t { ClearReach } * ClearReach });
    } else {
        TNearest keys { none };
        SearchBoxes<true>(x, y, bound, reach, firstBox(), keys);
        best = keys.First;
    }
    ClearFrom = { x, y };
    ClearFor = static_cast<std::int64_t>(best >> 32);
    const int found = Found(best, bound);
    if (circle) {
        circle->From = { x, y };
        circle->J = found;
        const int second = Found(next, bound);
        circle->K = second >= 0 ? second : found;
        // A circle whose nearest item is not inside it tells nothing.
        circle->Clear
            = static_cast<std::int32_t>(circles && found >= 0 && ClearFor < clear ? clear : 0);
        CirclesKept |= circle->Clear > 0;
    }
    return found;
}

// The three least keys of four tiles' food, each list one block, at once: the lanes' squared
// distances in 16 bits, saturated (an unused lane lies farther than 2^15), the least of them,
// the least numbers at it, then the same without them. False, showing nothing, for a list of
// more than one block or a tile that comes twice at the garden's edge.
[[gnu::always_inline]] inline bool TGridIndex::QuadrantThree(
    TQuadrant q, std::int32_t x, std::int32_t y, std::int64_t bound, TThreeNearest& keys) const
{
#if defined(__SSE2__)
    if (q.NextColumn == q.Column || q.NextRow == q.Row)
        return false;
    const int shift = Tiles.Shift();
    const std::size_t columns = Tiles.Columns();
    const TTileLists::TBlock* const b[4]
        = { &Tiles.Block(TTileLists::FoodHead(q.Row * columns + q.Column)),
              &Tiles.Block(TTileLists::FoodHead(q.Row * columns + q.NextColumn)),
              &Tiles.Block(TTileLists::FoodHead(q.NextRow * columns + q.Column)),
              &Tiles.Block(TTileLists::FoodHead(q.NextRow * columns + q.NextColumn)) };
    if ((b[0]->Next() & b[1]->Next() & b[2]->Next() & b[3]->Next()) >= 0)
        return false;
    const std::int32_t x0 = x - static_cast<std::int32_t>(q.Column << shift);
    const std::int32_t x1 = x - static_cast<std::int32_t>(q.NextColumn << shift);
    const std::int32_t y0 = y - static_cast<std::int32_t>(q.Row << shift);
    const std::int32_t y1 = y - static_cast<std::int32_t>(q.NextRow << shift);
    auto distances = [](const TTileLists::TBlock* k, __m128i at) {
        const __m128i* xy = reinterpret_cast<const __m128i*>(k->Cells());
        const __m128i da = _mm_sub_epi16(at, _mm_load_si128(xy));
        const __m128i dc = _mm_sub_epi16(at, _mm_load_si128(xy + 1));
        return _mm_packs_epi32(_mm_madd_epi16(da, da), _mm_madd_epi16(dc, dc));
    };
    __m128i d[4] = { distances(b[0], TTileLists::Pair(x0, y0)),
        distances(b[1], TTileLists::Pair(x1, y0)), distances(b[2], TTileLists::Pair(x0, y1)),
        distances(b[3], TTileLists::Pair(x1, y1)) };
    constexpr std::int32_t Saturated = std::numeric_limits<std::int16_t>::max();
    // The least distance of all lanes, in every lane.
    auto least = [&] {
        __m128i m = _mm_min_epi16(_mm_min_epi16(d[0], d[1]), _mm_min_epi16(d[2], d[3]));
        m = _mm_min_epi16(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
        m = _mm_min_epi16(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
        m = _mm_min_epi16(m, _mm_shufflelo_epi16(m, _MM_SHUFFLE(2, 3, 0, 1)));
        return _mm_shuffle_epi32(_mm_shufflelo_epi16(m, 0), 0);
    };
    auto key = [&](std::int32_t distance, std::uint32_t number) {
        return distance < bound ? (static_cast<std::uint64_t>(distance) << 32) | number
                                : NoneFound(bound);
    };
    // The lanes at the least distance m, taken out of the lanes: how many, and the least
    // two numbers among them; the cell of the least.
    TCell cell;
    auto take = [&](__m128i m, std::uint32_t& low, std::uint32_t& next) {
        std::uint64_t lanes = 0;
        for (int k = 0; k < 4; ++k) {
            const __m128i same = _mm_cmpeq_epi16(d[k], m);
            lanes |= std::uint64_t(unsigned(_mm_movemask_epi8(same))) << (16 * k);
            d[k] = _mm_or_si128(d[k], _mm_and_si128(same, _mm_set1_epi16(Saturated)));
        }
        low = next = std::numeric_limits<std::uint32_t>::max();
        int count = 0;
        // Two mask bits a lane.
        for (; lanes != 0; lanes &= lanes - 1, lanes &= lanes - 1, ++count) {
            const int bit = std::countr_zero(lanes);
            const int k = bit >> 4, l = (bit & 15) >> 1;
            const auto number = std::uint32_t(b[k]->Number(l));
            next = std::min(next, std::max(low, number));
            if (number < low) {
                low = number;
                cell = { x - ((k & 1) != 0 ? x1 : x0) + b[k]->X(l),
                    y - ((k & 2) != 0 ? y1 : y0) + b[k]->Y(l) };
            }
        }
        return count;
    };
    auto distance = [](__m128i m) { return _mm_cvtsi128_si32(m) & 0xffff; };
    const __m128i m1 = least();
    const std::int32_t d1 = distance(m1);
    keys = { NoneFound(bound), NoneFound(bound), NoneFound(bound) };
    if (d1 >= Saturated)
        return true;
    std::uint32_t low, next;
    const int ties = take(m1, low, next);
    keys.First = key(d1, low);
    FoundItem = static_cast<std::int32_t>(low);
    FoundCell = cell;
    std::int32_t d3 = d1;
    if (ties >= 2) {
        keys.Second = key(d1, next);
        if (ties == 2)
            d3 = distance(least());
    } else {
        const __m128i m2 = least();
        const std::int32_t d2 = distance(m2);
        if (d2 >= Saturated)
            return true;
        // A tie at the second distance makes it the third's too.
        const bool tied = take(m2, low, next) >= 2;
        keys.Second = key(d2, low);
        d3 = tied ? d2 : distance(least());
    }
    if (d3 < Saturated)
        keys.Third = key(d3, std::numeric_limits<std::uint32_t>::max());
    return true;
#else
    (void)q, (void)x, (void)y, (void)bound, (void)keys;
    return false;
#endif
}

std::int64_t TGridIndex::QuadrantFood(
    std::int32_t x, std::int32_t y, std::int64_t bound, TThreeNearest& keys) const
{
    const TQuadrant q = QuadrantOf({ x, y });
    const int shift = Tiles.Shift();
    const std::size_t columns = Tiles.Columns();
    auto scan = [&](std::size_t column, std::size_t row) {
        ScanNear<true>(TTileLists::FoodHead(row * columns + column),
            x - static_cast<std::int32_t>(column << shift),
            y - static_cast<std::int32_t>(row << shift), keys);
    };
    if (!QuadrantThree(q, x, y, bound, keys)) {
        // The cell's own tile first: its items keep the other scans' lanes few. A tile at the
        // garden's edge is its own neighbour, scanned once.
        scan(q.Column, q.Row);
        if (q.NextColumn != q.Column)
            scan(q.NextColumn, q.Row);
        if (q.NextRow != q.Row) {
            scan(q.Column, q.NextRow);
            if (q.NextColumn != q.Column)
                scan(q.NextColumn, q.NextRow);
        }
    }
    // Every item beyond the tiles is gap or more cells away on some axis.
    const std::int64_t gap = GapPast(x, y, std::min(q.Column, q.NextColumn),
        std::max(q.Column, q.NextColumn), std::min(q.Row, q.NextRow), std::max(q.Row, q.NextRow));
    return std::min(bound, gap * gap);
}

// Calls visit(circle), in no particular order, for every circle that cell can be in, and for
// some others. A circle's radius is below ClearReach, so its centre is within ClearReach - 1 of
// cell on both axes, and its flitter is within MaxDrift of the centre on both axes: only the
// flitters within ClearReach - 1 + MaxDrift of cell on both axes, and nearer to it than
// ClearReach + sqrt(2) * MaxDrift, can have cell in their circles. Only the tiles of that box
// that reach so near are scanned, and their lanes are picked out by the near scan, with the
// flitter's number as key.
// The circles the tiles' lists pick out are asked of memory all at once rather than one after
// another: in a large garden each is a miss of the cache. The lists themselves are asked ahead
// there, by the regrowth pass's hints (FoodMayArrive).
template <typename Visit> void TGridIndex::VisitCircles(TCell cell, Visit visit)
{
    constexpr std::size_t Room = 128;
    struct TVisitor {
        std::int32_t Farthest;
        TLargeVector<TCircle>& Circles;
        Visit& Each;
        std::array<std::uint32_t, Room>& Picked; // [0, Count) in use
        std::size_t Count = 0;
        std::int32_t Limit() const { return Farthest; }
        void Add(std::uint64_t key)
        {
            const auto i = static_cast<std::uint32_t>(key & 0xffffffffu);
            if (Count < Room) {
                __builtin_prefetch(&Circles[i]);
                Picked[Count++] = i;
            } else if (TCircle& c = Circles[i]; c.Clear > 0) {
                Each(c);
            }
        }
    };
    std::array<std::uint32_t, Room> picked;
    TVisitor visitor { ArrivalFarthest, Circles, visit, picked };
    const int shift = Tiles.Shift();
    ForArrivalTiles(cell, [&](std::size_t tile, std::size_t tx, std::size_t ty) {
        ScanNear<true>(TTileLists::FlitterHead(tile),
            cell.X - static_cast<std::int32_t>(tx << shift),
            cell.Y - static_cast<std::int32_t>(ty << shift), visitor);
    });
    for (std::size_t k = 0; k < visitor.Count; ++k)
        if (TCircle& c = Circles[visitor.Picked[k]]; c.Clear > 0)
            visit(c);
}

// Food item J has arrived at cell: every circle it falls into but its own two shrinks to leave it
// out.
void TGridIndex::FoodArrived(int J, TCell cell)
{
    if (!CirclesKept)
        return;
    if (!Inside(cell.X, cell.Y)) {
        for (TCircle& c : Circles)
            c.Clear = 0;
        return;
    }
    VisitCircles(cell, [&](TCircle& c) {
        if (c.J != J && c.K != J) {
            // Both cells inside the garden, where no square of a difference overflows.
            const std::int64_t dx = std::int64_t { c.From.X } - cell.X;
            const std::int64_t dy = std::int64_t { c.From.Y } - cell.Y;
            c.Clear = static_cast<std::int32_t>(std::min<std::int64_t>(c.Clear, dx * dx + dy * dy));
        }
    });
}

int TGridIndex::FittestFlitter()
{
    if (!Tree.Built())
        Tree.Build(World->Population, Asker);
    return Tree.Fittest();
}

std::size_t TGridIndex::Bytes() const
{
    return At.capacity() * sizeof(TCell) + Outside.Bytes() + Tiles.Bytes()
        + Circles.capacity() * sizeof(TCircle) + Tree.Bytes();
}

// The rules over this index are compiled here, where the index's questions can be inlined.
template void Rules::SetUp<TGridIndex>(TWorld&, TGridIndex&, Rules::TDrawPoll&);
template void Rules::Step<TGridIndex>(TWorld&, TGridIndex&, Rules::TDrawPoll&);
template TCell Rules::FreePlace<TGridIndex>(TWorld&, const TGridIndex&, Rules::TDrawPoll*);

} // namespace Flitters
