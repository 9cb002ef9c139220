#include "GridIndex.h"

#include "Rules.h"
#include "ScanIndex.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace Flitters {

namespace {

    // A cell table entry: the cell's number (y * width + x) above the slot's.
    constexpr int SlotBits = 26;
    constexpr std::uint64_t SlotMask = (std::uint64_t { 1 } << SlotBits) - 1;
    constexpr std::uint64_t Empty = ~std::uint64_t { 0 };
    constexpr std::uint64_t MaxCells = (std::uint64_t { 1 } << (64 - SlotBits)) - 1;
    // Gardens up to this many cells get one occupancy bit each (16 MiB at most).
    constexpr std::uint64_t MaxBitCells = std::uint64_t { 1 } << 27;
    constexpr std::uint64_t MaxCachedBitCells = std::uint64_t { 1 } << 23; // 1 MiB of bits
    // Search keys: squared distance (held below 2^31) above the index, so the least key is the
    // nearest and, among equals, the first.
    constexpr std::int64_t MaxBound = std::int64_t { 1 } << 31;
    // Tree keys: health + 2^31 above 2^30 - 1 - index, so the greatest key is the healthiest
    // and, among equals, the first.
    constexpr int TreeIndexBits = 30;
    constexpr std::uint64_t TreeIndexMask = (std::uint64_t { 1 } << TreeIndexBits) - 1;

    std::uint64_t SearchKey(std::int64_t d, std::int64_t bound, std::uint64_t index)
    {
        return (static_cast<std::uint64_t>(std::min(d, bound)) << 32) | index;
    }
    std::uint64_t NoneFound(std::int64_t bound)
    {
        return (static_cast<std::uint64_t>(bound) << 32) | 0xffffffffu;
    }
    int Found(std::uint64_t key, std::int64_t bound)
    {
        return static_cast<std::int64_t>(key >> 32) < bound ? static_cast<int>(key & 0xffffffffu) : -1;
    }

    std::int64_t IntegerSqrt(std::int64_t v)
    {
        auto r = static_cast<std::int64_t>(std::sqrt(static_cast<double>(v)));
        while (r > 0 && r * r > v)
            --r;
        while ((r + 1) * (r + 1) <= v)
            ++r;
        return r;
    }

} // namespace

bool TGridIndex::Serves(const TWorld& world)
{
    const std::uint64_t slots = world.Population.size() + world.Food.size();
    return world.FieldWidth >= 1 && world.FieldHeight >= 1 && !world.Population.empty()
        && !world.Food.empty() && slots < SlotMask && world.Population.size() < TreeIndexMask
        && std::uint64_t(world.FieldWidth) * std::uint64_t(world.FieldHeight) < MaxCells;
}

void TGridIndex::Sync(TWorld& world)
{
    World = &world;
    TreeBuilt = false;
    Asker = -1;
    if (!Built || Width != world.FieldWidth || Height != world.FieldHeight
        || std::size_t(FlitterSlots) != world.Population.size()
        || std::size_t(FoodSlots) != world.Food.size()) {
        Rebuild();
        return;
    }
    // Slots written from outside since the last call: compared in one pass, moved one by one.
    for (int i = 0; i < FlitterSlots; ++i) {
        const TFlitter& f = world.Population[i];
        if (At[i].X != f.X || At[i].Y != f.Y)
            Move(i, { f.X, f.Y });
    }
    for (int j = 0; j < FoodSlots; ++j) {
        const TFood& f = world.Food[j];
        if (At[FlitterSlots + j].X != f.X || At[FlitterSlots + j].Y != f.Y)
            FoodMoved(j, { f.X, f.Y });
    }
}

void TGridIndex::Rebuild()
{
    const TWorld& w = *World;
    Built = true;
    Width = w.FieldWidth;
    Height = w.FieldHeight;
    FlitterSlots = static_cast<int>(w.Population.size());
    FoodSlots = static_cast<int>(w.Food.size());
    const auto slots = static_cast<std::size_t>(FlitterSlots + FoodSlots);
    const std::uint64_t cells = std::uint64_t(Width) * std::uint64_t(Height);

    // Bits where they stay few or small enough to be cached; in a sparse garden the cell table
    // alone, far smaller, answers faster.
    UseBits = cells <= MaxBitCells && (cells <= MaxCachedBitCells || cells <= 128 * slots);
    Bits.assign(UseBits ? (cells + 63) / 64 : 0, 0);
    // One entry for each held cell, at most two thirds full; at most half full where the
    // allowance of 64 bytes a slot leaves room, since the runs a removal shifts back grow
    // long as the table fills. The rest of the index takes at most 40 bytes a flitter and 32
    // a food item, which leaves 24 and 32 for the table.
    const std::size_t roomy = std::bit_ceil(2 * slots);
    const std::size_t room = 24 * std::size_t(FlitterSlots) + 32 * std::size_t(FoodSlots);
    const std::size_t capacity = std::max<std::size_t>(16,
        roomy * sizeof(std::uint64_t) <= room ? roomy : std::bit_ceil(slots + slots / 2));
    TableShift = 64 - std::countr_zero(capacity);
    Table.assign(capacity, Empty);
    At.assign(slots, {});
    NextOnCell.assign(slots, -1);
    PrevOnCell.assign(slots, -1);
    Hints.assign(static_cast<std::size_t>(FlitterSlots), NoHint);
    Outside.clear();
    for (int i = 0; i < FlitterSlots; ++i)
        Place(i, { w.Population[i].X, w.Population[i].Y });
    for (int j = 0; j < FoodSlots; ++j)
        Place(FlitterSlots + j, { w.Food[j].X, w.Food[j].Y });

    // Buckets no more than the food items, so about one item or more to a bucket.
    FoodShift = 0;
    auto buckets = [&](int shift, std::int32_t side) {
        return (std::int64_t { side } + (std::int64_t { 1 } << shift) - 1) >> shift;
    };
    while (buckets(FoodShift, Width) * buckets(FoodShift, Height) > std::int64_t { FoodSlots })
        ++FoodShift;
    BucketColumns = buckets(FoodShift, Width);
    BucketRows = buckets(FoodShift, Height);
    // A first box that holds a few items on average.
    FirstReach = static_cast<std::int32_t>(
        std::min<std::int64_t>(IntegerSqrt(static_cast<std::int64_t>(cells / FoodSlots)) + 1,
            std::numeric_limits<std::int32_t>::max()));
    FoodSorted = false;
    ClearFor = 0;
    TreeBuilt = false;
}

void TGridIndex::Move(int slot, TCell cell)
{
    if (At[slot] == cell)
        return;
    Remove(slot);
    Place(slot, cell);
}

void TGridIndex::Place(int slot, TCell cell)
{
    At[slot] = cell;
    if (!Inside(cell.X, cell.Y)) {
        Outside.push_back(slot);
        return;
    }
    const std::uint64_t c = CellOf(cell.X, cell.Y);
    PrevOnCell[slot] = -1;
    // A cell whose bit is clear has no entry: the usual move, onto a free cell.
    const std::size_t at = UseBits && !Bit(c) ? NotFound : Find(c);
    if (at == NotFound) {
        NextOnCell[slot] = -1;
        Insert(c, slot);
        if (UseBits)
            Bits[c >> 6] |= std::uint64_t { 1 } << (c & 63);
        return;
    }
    // First on the cell's list.
    const auto head = static_cast<int>(Table[at] & SlotMask);
    NextOnCell[slot] = head;
    PrevOnCell[head] = slot;
    Table[at] = (c << SlotBits) | static_cast<std::uint64_t>(slot);
}

void TGridIndex::Remove(int slot)
{
    const TCell cell = At[slot];
    if (!Inside(cell.X, cell.Y)) {
        Outside.erase(std::find(Outside.begin(), Outside.end(), slot));
        return;
    }
    const std::uint64_t c = CellOf(cell.X, cell.Y);
    const int prev = PrevOnCell[slot];
    const int next = NextOnCell[slot];
    if (next >= 0)
        PrevOnCell[next] = prev;
    if (prev >= 0) {
        NextOnCell[prev] = next;
        return;
    }
    const std::size_t at = Find(c);
    if (next >= 0) {
        Table[at] = (c << SlotBits) | static_cast<std::uint64_t>(next);
        return;
    }
    EraseAt(at);
    if (UseBits)
        Bits[c >> 6] &= ~(std::uint64_t { 1 } << (c & 63));
}

std::size_t TGridIndex::Home(std::uint64_t c) const
{
    return static_cast<std::size_t>((c * 0x9e3779b97f4a7c15u) >> TableShift);
}

std::size_t TGridIndex::Find(std::uint64_t c) const
{
    const std::size_t mask = Table.size() - 1;
    for (std::size_t i = Home(c); Table[i] != Empty; i = (i + 1) & mask)
        if ((Table[i] >> SlotBits) == c)
            return i;
    return NotFound;
}

void TGridIndex::Insert(std::uint64_t c, int slot)
{
    const std::size_t mask = Table.size() - 1;
    std::size_t i = Home(c);
    while (Table[i] != Empty)
        i = (i + 1) & mask;
    Table[i] = (c << SlotBits) | static_cast<std::uint64_t>(slot);
}

void TGridIndex::EraseAt(std::size_t i)
{
    const std::size_t mask = Table.size() - 1;
    // Later entries of the same run move back into the gap unless their home lies after it.
    for (;;) {
        std::size_t j = i;
        for (;;) {
            j = (j + 1) & mask;
            if (Table[j] == Empty) {
                Table[i] = Empty;
                return;
            }
            const std::size_t k = Home(Table[j] >> SlotBits);
            const bool stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
            if (!stays)
                break;
        }
        Table[i] = Table[j];
        i = j;
    }
}

int TGridIndex::LowestOnCell(std::uint64_t c, int first, int last) const
{
    const std::size_t at = Find(c);
    if (at == NotFound)
        return -1;
    int lowest = last;
    for (auto slot = static_cast<int>(Table[at] & SlotMask); slot >= 0; slot = NextOnCell[slot])
        if (slot >= first && slot < lowest)
            lowest = slot;
    return lowest < last ? lowest : -1;
}

bool TGridIndex::OutsideHeld(std::int32_t x, std::int32_t y) const
{
    for (const int slot : Outside)
        if (At[slot].X == x && At[slot].Y == y)
            return true;
    return false;
}

std::uint64_t TGridIndex::OutsideNearest(std::int32_t x, std::int32_t y, int first, int last,
    bool offRowAndColumn, std::uint64_t best) const
{
    const std::int64_t bound = static_cast<std::int64_t>(best >> 32);
    for (const int slot : Outside) {
        if (slot < first || slot >= last)
            continue;
        const TCell c = At[slot];
        if (offRowAndColumn && (c.X == x || c.Y == y))
            continue;
        best = std::min(best,
            SearchKey(SquaredDistance(x, y, c.X, c.Y), bound, std::uint64_t(slot - first)));
    }
    return best;
}

// The least search key among slots [first, last) on the cells at most one step from (x, y)
// on each axis (squared distance 2 at most), through the occupancy bits and the cell table.
std::uint64_t TGridIndex::NearbyKey(std::int32_t x, std::int32_t y, int first, int last,
    bool offRowAndColumn, std::int64_t bound, std::uint64_t best) const
{
    auto look = [&](std::uint64_t c, std::int64_t d) {
        if (!CellHeld(c))
            return;
        const int slot = LowestOnCell(c, first, last);
        if (slot >= 0)
            best = std::min(best, SearchKey(d, bound, std::uint64_t(slot - first)));
    };
    if (x >= 1 && y >= 1 && x < Width - 1 && y < Height - 1) {
        // Away from the edges: the nine cell numbers from the middle one.
        const std::uint64_t c = CellOf(x, y);
        const std::uint64_t w = static_cast<std::uint64_t>(Width);
        if (!offRowAndColumn) {
            if (bound > 0)
                look(c, 0);
            if (bound > 1)
                for (const std::uint64_t n : { c - w, c - 1, c + 1, c + w })
                    look(n, 1);
        }
        if (bound > 2)
            for (const std::uint64_t n : { c - w - 1, c - w + 1, c + w - 1, c + w + 1 })
                look(n, 2);
        return best;
    }
    for (std::int32_t dy = -1; dy <= 1; ++dy)
        for (std::int32_t dx = -1; dx <= 1; ++dx) {
            const std::int64_t cx = std::int64_t { x } + dx, cy = std::int64_t { y } + dy;
            const std::int64_t d = dx * dx + dy * dy;
            if ((offRowAndColumn && (dx == 0 || dy == 0)) || d >= bound || cx < 0 || cy < 0
                || cx >= Width || cy >= Height)
                continue;
            look(CellOf(std::int32_t(cx), std::int32_t(cy)), d);
        }
    return best;
}

int TGridIndex::NearestNeighbour(std::int32_t x, std::int32_t y, std::int64_t bound) const
{
    // Off the row and the column no flitter is nearer than squared distance 2.
    if (bound <= 2)
        return -1;
    if (bound > MaxBound)
        return TScanIndex(*World).NearestNeighbour(x, y, bound);
    std::uint64_t best = NoneFound(bound);
    if (!Outside.empty())
        best = OutsideNearest(x, y, 0, FlitterSlots, true, best);
    const std::int64_t reach = bound <= 4 ? 1 : IntegerSqrt(bound - 1);
    if (reach == 1 && Outside.empty() && x >= 1 && y >= 1 && x < Width - 1 && y < Height - 1) {
        // The touch bound away from the edges, the step's question: the four diagonal cells.
        const std::uint64_t c = CellOf(x, y);
        const std::uint64_t w = static_cast<std::uint64_t>(Width);
        int lowest = FlitterSlots;
        for (const std::uint64_t n : { c - w - 1, c - w + 1, c + w - 1, c + w + 1 })
            if (!UseBits || Bit(n))
                if (const int k = LowestOnCell(n, 0, FlitterSlots); k >= 0)
                    lowest = std::min(lowest, k);
        return lowest < FlitterSlots ? lowest : -1;
    }
    if (reach == 1)
        return Found(NearbyKey(x, y, 0, FlitterSlots, true, bound, best), bound);
    // Boxes of growing half-width r, until no cell outside the box can hold a nearer one.
    for (std::int64_t r = 1;; r = std::min(reach, 2 * r + 1)) {
        const std::int64_t x0 = std::max<std::int64_t>(x - r, 0);
        const std::int64_t x1 = std::min<std::int64_t>(std::int64_t { x } + r, Width - 1);
        const std::int64_t y0 = std::max<std::int64_t>(y - r, 0);
        const std::int64_t y1 = std::min<std::int64_t>(std::int64_t { y } + r, Height - 1);
        for (std::int64_t cy = y0; cy <= y1; ++cy) {
            if (cy == y)
                continue;
            for (std::int64_t cx = x0; cx <= x1; ++cx) {
                if (cx == x)
                    continue;
                const std::uint64_t c = CellOf(std::int32_t(cx), std::int32_t(cy));
                if (!CellHeld(c))
                    continue;
                const int k = LowestOnCell(c, 0, FlitterSlots);
                if (k >= 0)
                    best = std::min(best,
                        SearchKey(SquaredDistance(x, y, std::int32_t(cx), std::int32_t(cy)),
                            bound, std::uint64_t(k)));
            }
        }
        const auto nearest = static_cast<std::int64_t>(best >> 32);
        if (r >= reach || nearest < (r + 1) * (r + 1))
            break;
    }
    return Found(best, bound);
}

void TGridIndex::SortFood() const
{
    // Counting sort by bucket; within a bucket the items keep their index order.
    const std::size_t buckets = static_cast<std::size_t>(BucketColumns * BucketRows);
    FoodStart.assign(buckets + 1, 0);
    std::size_t inside = 0;
    auto bucketOf = [&](TCell c) {
        return static_cast<std::size_t>((c.Y >> FoodShift) * BucketColumns + (c.X >> FoodShift));
    };
    for (int j = 0; j < FoodSlots; ++j) {
        const TCell c = At[FlitterSlots + j];
        if (Inside(c.X, c.Y)) {
            ++FoodStart[bucketOf(c)];
            ++inside;
        }
    }
    for (std::size_t b = 1; b < buckets; ++b)
        FoodStart[b] += FoodStart[b - 1];
    FoodStart[buckets] = static_cast<std::uint32_t>(inside);
    FoodItems.resize(inside);
    for (int j = FoodSlots - 1; j >= 0; --j) {
        const TCell c = At[FlitterSlots + j];
        if (Inside(c.X, c.Y))
            FoodItems[--FoodStart[bucketOf(c)]] = { c.X, c.Y, j };
    }
    FoodSorted = true;
}

// The least search key among the food items of buckets [bx0, bx1] x [by0, by1]. Distance is
// the plain formula when the point is inside the garden (no difference can overflow).
template <bool Inside>
[[gnu::always_inline]] inline
std::uint64_t TGridIndex::ScanBuckets(std::int32_t x, std::int32_t y, std::int64_t bx0,
    std::int64_t bx1, std::int64_t by0, std::int64_t by1, std::int64_t bound,
    std::uint64_t best) const
{
    for (std::int64_t by = by0; by <= by1; ++by) {
        const std::size_t row = static_cast<std::size_t>(by * BucketColumns);
        const TFoodEntry* e = FoodItems.data() + FoodStart[row + static_cast<std::size_t>(bx0)];
        const TFoodEntry* end
            = FoodItems.data() + FoodStart[row + static_cast<std::size_t>(bx1) + 1];
        for (; e != end; ++e) {
            std::int64_t d;
            if constexpr (Inside) {
                const std::int64_t dx = x - e->X, dy = y - e->Y;
                d = dx * dx + dy * dy;
            } else {
                d = SquaredDistance(x, y, e->X, e->Y);
            }
            best = std::min(best, SearchKey(d, bound, std::uint64_t(e->J)));
        }
    }
    return best;
}

int TGridIndex::NearestFood(std::int32_t x, std::int32_t y, std::int64_t bound) const
{
    if (bound <= 0)
        return -1;
    if (bound > MaxBound)
        return TScanIndex(*World).NearestFood(x, y, bound);
    std::uint64_t best = NoneFound(bound);
    if (!Outside.empty())
        best = OutsideNearest(x, y, FlitterSlots, FlitterSlots + FoodSlots, false, best);
    if (!FoodSorted)
        SortFood();
    const bool inside = Inside(x, y);
    // The flitter whose turn it is: its last answer bounds the box of this one.
    const int asker = bound > TouchBound ? Asker : -1;
    if (bound <= TouchBound && inside) {
        // Within one cell of a cell that every item is sqrt(10) or farther from, every item
        // is farther than sqrt(10) - sqrt(2) > sqrt(3): none touches.
        constexpr std::int64_t ClearOfTouch = 10;
        if (ClearFor >= ClearOfTouch && SquaredDistance(x, y, ClearFrom.X, ClearFrom.Y) <= 2)
            return -1;
        // The touch bound, the step's question after each move: the buckets of the nine
        // cells around, at most two by two.
        const std::int64_t bx0 = std::max(x - 1, 0) >> FoodShift;
        const std::int64_t bx1 = std::min(x + 1, Width - 1) >> FoodShift;
        const std::int64_t by0 = std::max(y - 1, 0) >> FoodShift;
        const std::int64_t by1 = std::min(y + 1, Height - 1) >> FoodShift;
        return Found(ScanBuckets<true>(x, y, bx0, bx1, by0, by1, bound, best), bound);
    }
    // Boxes of growing half-width r over the buckets, until no item outside the buckets
    // searched can be as near as the best found.
    constexpr std::int64_t Far = std::int64_t { 1 } << 31;
    // The largest coordinate difference below the bound; the step's bound is the usual one.
    constexpr std::int64_t SearchReach = 99;
    static_assert(SearchReach * SearchReach < SearchBound
        && SearchBound <= (SearchReach + 1) * (SearchReach + 1));
    const std::int64_t reach = bound == SearchBound ? SearchReach : IntegerSqrt(bound - 1);
    std::int64_t r = std::min<std::int64_t>(reach, FirstReach);
    if (asker >= 0) {
        // Every item as near as the hinted cell lies within its distance on each axis, so the
        // box of that half-width holds the answer when an item still stands there (and the
        // gap test below finds out when none does).
        const std::int64_t d = SquaredDistance(x, y, Hints[asker].X, Hints[asker].Y);
        if (d < bound)
            r = IntegerSqrt(d);
    }
    for (;;) {
        const std::int64_t x0 = std::max<std::int64_t>(x - r, 0);
        const std::int64_t x1 = std::min<std::int64_t>(std::int64_t { x } + r, Width - 1);
        const std::int64_t y0 = std::max<std::int64_t>(y - r, 0);
        const std::int64_t y1 = std::min<std::int64_t>(std::int64_t { y } + r, Height - 1);
        std::int64_t gap = 0; // no item outside the searched cells is nearer on either axis
        if (x0 <= x1 && y0 <= y1) {
            const std::int64_t bx0 = x0 >> FoodShift, bx1 = x1 >> FoodShift;
            const std::int64_t by0 = y0 >> FoodShift, by1 = y1 >> FoodShift;
            best = inside ? ScanBuckets<true>(x, y, bx0, bx1, by0, by1, bound, best)
                          : ScanBuckets<false>(x, y, bx0, bx1, by0, by1, bound, best);
            if (r >= reach)
                break;
            const std::int64_t left = bx0 << FoodShift;
            const std::int64_t right
                = std::min<std::int64_t>(((bx1 + 1) << FoodShift) - 1, Width - 1);
            const std::int64_t top = by0 << FoodShift;
            const std::int64_t bottom
                = std::min<std::int64_t>(((by1 + 1) << FoodShift) - 1, Height - 1);
            gap = Far;
            if (left > 0)
                gap = std::min(gap, x - left + 1);
            if (right < Width - 1)
                gap = std::min(gap, right + 1 - x);
            if (top > 0)
                gap = std::min(gap, y - top + 1);
            if (bottom < Height - 1)
                gap = std::min(gap, bottom + 1 - y);
            gap = std::max<std::int64_t>(gap, 0);
        }
        const auto nearest = static_cast<std::int64_t>(best >> 32);
        if (r >= reach || nearest < gap * gap)
            break;
        const std::int64_t next = nearest < bound ? IntegerSqrt(nearest) : 2 * r + 1;
        r = std::min(reach, std::max(r + 1, next));
    }
    ClearFrom = { x, y };
    ClearFor = static_cast<std::int64_t>(best >> 32);
    const int found = Found(best, bound);
    if (asker >= 0)
        Hints[asker] = found >= 0 ? At[FlitterSlots + found] : NoHint;
    return found;
}

std::uint64_t TGridIndex::TreeKey(int I) const
{
    const std::int64_t health = World->Population[I].Health;
    return (static_cast<std::uint64_t>(health + (std::int64_t { 1 } << 31)) << TreeIndexBits)
        | (TreeIndexMask - static_cast<std::uint64_t>(I));
}

void TGridIndex::BuildTree()
{
    const auto n = static_cast<std::size_t>(FlitterSlots);
    Tree.resize(2 * n);
    for (std::size_t k = 0; k < n; ++k)
        Tree[n + k] = TreeKey(static_cast<int>(k));
    for (std::size_t i = n - 1; i >= 1; --i)
        Tree[i] = std::max(Tree[2 * i], Tree[2 * i + 1]);
    TreeBuilt = true;
}

void TGridIndex::UpdateTree(int I)
{
    std::size_t i = static_cast<std::size_t>(FlitterSlots + I);
    Tree[i] = TreeKey(I);
    // Up the tree while the maximum changes.
    for (i >>= 1; i >= 1; i >>= 1) {
        const std::uint64_t top = std::max(Tree[2 * i], Tree[2 * i + 1]);
        if (Tree[i] == top)
            break;
        Tree[i] = top;
    }
}

int TGridIndex::FittestFlitter()
{
    if (!TreeBuilt)
        BuildTree();
    // The root; with one flitter, that flitter's leaf.
    const std::uint64_t top = Tree[1];
    const std::int64_t health = static_cast<std::int64_t>(top >> TreeIndexBits) - (std::int64_t { 1 } << 31);
    if (health <= FittestStart)
        return 0;
    return static_cast<int>(TreeIndexMask - (top & TreeIndexMask));
}

std::size_t TGridIndex::Bytes() const
{
    return At.capacity() * sizeof(TCell) + Outside.capacity() * sizeof(int)
        + (NextOnCell.capacity() + PrevOnCell.capacity()) * sizeof(std::int32_t)
        + Hints.capacity() * sizeof(TCell)
        + Bits.capacity() * sizeof(std::uint64_t) + Table.capacity() * sizeof(std::uint64_t)
        + FoodStart.capacity() * sizeof(std::uint32_t) + FoodItems.capacity() * sizeof(TFoodEntry)
        + Tree.capacity() * sizeof(std::uint64_t);
}

// The rules over this index are compiled here, where the index's questions can be inlined.
template void Rules::SetUp<TGridIndex>(TWorld&, TGridIndex&);
template void Rules::Step<TGridIndex>(TWorld&, TGridIndex&);
template TCell Rules::FreePlace<TGridIndex>(TWorld&, const TGridIndex&);

} // namespace Flitters
