#include "Flitters.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>

namespace Flitters {

namespace {

    // Beyond this many cells the occupancy grid would cost more memory than it saves time;
    // such gardens are searched slot by slot.
    constexpr std::int64_t MaxGridCells = std::int64_t { 1 } << 24;

    std::int64_t SquaredDistance(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2)
    {
        const std::int64_t dx = std::int64_t { x1 } - x2;
        const std::int64_t dy = std::int64_t { y1 } - y2;
        return dx * dx + dy * dy;
    }

    std::int32_t SignOf(std::int64_t v)
    {
        return (v > 0) - (v < 0);
    }

    bool GardenFits(std::int32_t width, std::int32_t height)
    {
        return width >= 1 && height >= 1 && std::int64_t { width } * height >= MinFieldCells;
    }

    // Squared distances below the search bound need no coordinate difference above this, so
    // the food search clamps differences to it.
    constexpr std::int32_t Reach = 100;
    static_assert(Reach * Reach == SearchBound);

    // Eight 16-bit lanes: the compiler's vector extension, plain SSE2 on x86-64. Integer
    // arithmetic only, so results are the same on every target. With both coordinates in
    // 0 to 32767, differences fit in 16 bits, and clamped ones square and sum below 32768.
    using TLanes = std::int16_t __attribute__((vector_size(16)));
    constexpr int Lanes = 8;
    constexpr std::int32_t MaxLaneCoordinate = 32767;
    constexpr int FoodBlocks = (FoodCount + Lanes - 1) / Lanes;
    static_assert(2 * SearchBound <= 32767);

    TLanes Splat(std::int32_t v)
    {
        const auto h = static_cast<std::int16_t>(v);
        return TLanes { h, h, h, h, h, h, h, h };
    }
    TLanes Min(TLanes a, TLanes b)
    {
        return a < b ? a : b;
    }
    TLanes Max(TLanes a, TLanes b)
    {
        return a > b ? a : b;
    }

    // The least of the eight lanes, by folding the vector onto itself three times.
    std::int16_t LeastLane(TLanes v)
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
    int FirstEqual(TLanes v, std::int16_t value)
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

    // Food coordinates in lanes; the padding lanes of the last block are masked out.
    struct TFoodLanes {
        TLanes X[FoodBlocks] {};
        TLanes Y[FoodBlocks] {};

        void Set(int j, std::int32_t x, std::int32_t y)
        {
            X[j / Lanes][j % Lanes] = static_cast<std::int16_t>(x);
            Y[j / Lanes][j % Lanes] = static_cast<std::int16_t>(y);
        }

        void SetAll(const std::array<TFood, FoodCount>& food)
        {
            std::int16_t xs[FoodBlocks * Lanes] {};
            std::int16_t ys[FoodBlocks * Lanes] {};
            for (int j = 0; j < FoodCount; ++j) {
                xs[j] = static_cast<std::int16_t>(food[j].X);
                ys[j] = static_cast<std::int16_t>(food[j].Y);
            }
            std::memcpy(X, xs, sizeof xs);
            std::memcpy(Y, ys, sizeof ys);
        }

        // NearestFood for (x, y), every item being inside a garden of at most 32768 cells a side.
        int Nearest(std::int32_t x, std::int32_t y) const
        {
            const TLanes first = { 0, 1, 2, 3, 4, 5, 6, 7 };
            const TLanes padding = first + Splat((FoodBlocks - 1) * Lanes) >= Splat(FoodCount);
            const TLanes reach = Splat(Reach);
            const TLanes bound = Splat(SearchBound);
            const TLanes vx = Splat(x);
            const TLanes vy = Splat(y);
            TLanes d[FoodBlocks];
            TLanes best = bound;
            for (int b = 0; b < FoodBlocks; ++b) {
                // Differences clamped to the reach: exact below the bound, at least the bound
                // above.
                const TLanes dx = Max(Min(X[b] - vx, reach), -reach);
                const TLanes dy = Max(Min(Y[b] - vy, reach), -reach);
                d[b] = dx * dx + dy * dy;
                if (b == FoodBlocks - 1)
                    d[b] = padding ? bound : d[b];
                best = Min(best, d[b]);
            }
            const std::int16_t nearest = LeastLane(best);
            if (nearest >= SearchBound)
                return 0;
            for (int b = 0;; ++b)
                if (const int l = FirstEqual(d[b], nearest); l >= 0)
                    return b * Lanes + l;
        }
    };

    // The food item flitter I eats from and the flitter it contests with, found as the rules
    // state it: its nearest of each (off its row and column for a neighbour), when that touches
    // it diagonally; otherwise -1.
    int ScannedFoodTouching(const TWorld& world, int I)
    {
        const TFlitter& f = world.Population[I];
        const int F = NearestFood(world, f.X, f.Y);
        return SquaredDistance(f.X, f.Y, world.Food[F].X, world.Food[F].Y) == 2 ? F : -1;
    }
    int ScannedNeighbourTouching(const TWorld& world, int I)
    {
        const TFlitter& f = world.Population[I];
        const int K = NearestNeighbour(world, f.X, f.Y);
        const TFlitter& k = world.Population[K];
        return SquaredDistance(f.X, f.Y, k.X, k.Y) == 2 ? K : -1;
    }

    // Grid values: 0 for a free cell, 1 + I for flitter I, FoodMark + J for food item J.
    constexpr std::uint8_t FoodMark = 1 + FlitterCount;
    static_assert(FoodMark + FoodCount <= 255);

    // Which slot holds which cell, while set-up or a step runs. When every slot stands on a
    // cell of its own inside a garden that fits the grid (always so after a set-up), the
    // grid answers: a free cell, the food touching a flitter, its diagonal neighbour. Otherwise
    // (a huge garden, or slots placed by hand on shared or outside cells) every question is
    // answered by scanning the slots, exactly as the rules state it.
    class TSlots {
    public:
        explicit TSlots(TWorld& world)
            : World(world), Record(world.Occupancy), Width(world.FieldWidth),
              Height(world.FieldHeight)
        {
            Compact = Width >= 1 && Height >= 1 && Width <= MaxLaneCoordinate + 1
                && Height <= MaxLaneCoordinate + 1
                && (std::int64_t { Width } + 2) * (std::int64_t { Height } + 2) <= MaxGridCells;
            if (!Compact) {
                Record.Valid = false;
                return;
            }
            Stride = static_cast<std::size_t>(Width) + 2;
            if (!RecordHoldsTheSlots())
                Rebuild();
            if (!Compact)
                return;
            Grid = Record.Grid.data();
            Food.SetAll(World.Food);
        }

        // The record stays valid for the next call only if it still tells the truth.
        ~TSlots() { Record.Valid = Compact && std::uncaught_exceptions() == Exceptions; }

        TSlots(const TSlots&) = delete;
        TSlots& operator=(const TSlots&) = delete;

        bool Occupied(std::int32_t x, std::int32_t y) const
        {
            if (Compact && Inside(x, y))
                return Grid[Index(x, y)] != 0;
            return IsOccupied(World, x, y);
        }

        // Flitter I or food item J moves to (x, y); the world's slot still holds the old cell.
        void FlitterMoved(int I, std::int32_t x, std::int32_t y) { Moved(I, x, y); }
        void FoodMoved(int J, std::int32_t x, std::int32_t y) { Moved(FlitterCount + J, x, y); }

        int NearestFood(std::int32_t x, std::int32_t y) const
        {
            return Compact ? Food.Nearest(x, y) : Flitters::NearestFood(World, x, y);
        }

        // The food item flitter I eats from: its nearest, when that touches it diagonally; or -1.
        int FoodTouching(int I) const
        {
            const TFlitter& f = World.Population[I];
            if (!Compact)
                return ScannedFoodTouching(World, I);
            // An item along the row or column is nearer than any diagonal one.
            const std::size_t at = Index(f.X, f.Y);
            for (std::size_t n : { at - 1, at + 1, at - Stride, at + Stride })
                if (Grid[n] >= FoodMark)
                    return -1;
            int found = FoodCount;
            for (std::size_t n :
                { at - Stride - 1, at - Stride + 1, at + Stride - 1, at + Stride + 1 })
                if (Grid[n] >= FoodMark)
                    found = std::min(found, Grid[n] - FoodMark);
            return found < FoodCount ? found : -1;
        }

        // The flitter that flitter I contests with: its nearest neighbour off its row and column,
        // when that touches it diagonally; or -1.
        int NeighbourTouching(int I) const
        {
            const TFlitter& f = World.Population[I];
            if (!Compact)
                return ScannedNeighbourTouching(World, I);
            // No neighbour off the row and column can be nearer than a diagonal one.
            const std::size_t at = Index(f.X, f.Y);
            int found = FlitterCount;
            for (std::size_t n :
                { at - Stride - 1, at - Stride + 1, at + Stride - 1, at + Stride + 1 })
                if (Grid[n] != 0 && Grid[n] < FoodMark)
                    found = std::min(found, Grid[n] - 1);
            return found < FlitterCount ? found : -1;
        }

        TCell FreePlace()
        {
            if (!GardenFits(Width, Height))
                throw TGardenError("no free cell can be searched for in a garden of "
                    + std::to_string(Width) + " x " + std::to_string(Height) + " cells");
            for (;;) {
                const std::int32_t x = World.Random.Integer(Width);
                const std::int32_t y = World.Random.Integer(Height);
                if (!Occupied(x, y))
                    return { x, y };
            }
        }

    private:
        TCell SlotCell(int slot) const
        {
            if (slot < FlitterCount)
                return { World.Population[slot].X, World.Population[slot].Y };
            return { World.Food[slot - FlitterCount].X, World.Food[slot - FlitterCount].Y };
        }

        bool RecordHoldsTheSlots() const
        {
            if (!Record.Valid || Record.Width != Width || Record.Height != Height)
                return false;
            // Branch-free over each kind of slot: this runs at the start of every step.
            bool same = true;
            for (int i = 0; i < FlitterCount; ++i)
                same &= (Record.Cells[i].X == World.Population[i].X)
                    & (Record.Cells[i].Y == World.Population[i].Y);
            for (int j = 0; j < FoodCount; ++j)
                same &= (Record.Cells[FlitterCount + j].X == World.Food[j].X)
                    & (Record.Cells[FlitterCount + j].Y == World.Food[j].Y);
            return same;
        }

        void Rebuild()
        {
            const std::size_t cells = Stride * (static_cast<std::size_t>(Height) + 2);
            if (Record.Width != Width || Record.Height != Height || Record.Grid.size() != cells)
                Record.Grid.assign(cells, 0);
            else
                std::fill(Record.Grid.begin(), Record.Grid.end(), 0);
            Record.Width = Width;
            Record.Height = Height;
            for (int slot = 0; slot < SlotCount; ++slot) {
                const TCell c = SlotCell(slot);
                Record.Cells[slot] = c;
                if (!Inside(c.X, c.Y) || Record.Grid[Index(c.X, c.Y)] != 0) {
                    Compact = false; // outside the garden, or sharing a cell
                    return;
                }
                Record.Grid[Index(c.X, c.Y)] = Mark(slot);
            }
        }

        static std::uint8_t Mark(int slot)
        {
            return static_cast<std::uint8_t>(
                slot < FlitterCount ? 1 + slot : FoodMark + slot - FlitterCount);
        }

        void Moved(int slot, std::int32_t x, std::int32_t y)
        {
            if (!Compact)
                return;
            if (!Inside(x, y)) { // only slots placed by hand can be led outside
                Compact = false;
                return;
            }
            const TCell from = Record.Cells[slot];
            Grid[Index(from.X, from.Y)] = 0;
            Grid[Index(x, y)] = Mark(slot);
            Record.Cells[slot] = { x, y };
            if (slot >= FlitterCount)
                Food.Set(slot - FlitterCount, x, y);
        }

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
        TOccupancy& Record;
        const std::int32_t Width;
        const std::int32_t Height;
        const int Exceptions = std::uncaught_exceptions();
        std::size_t Stride = 0;
        std::uint8_t* Grid = nullptr;
        bool Compact = false;
        TFoodLanes Food;
    };

    // A routine called on its own, outside set-up and the step, scans the slots.
    struct TScan {
        TWorld& World;
        void FlitterMoved(int, std::int32_t, std::int32_t) { }
        void FoodMoved(int, std::int32_t, std::int32_t) { }
        int FoodTouching(int I) const { return ScannedFoodTouching(World, I); }
        int NeighbourTouching(int I) const { return ScannedNeighbourTouching(World, I); }
        TCell FreePlace() { return RandomFreePlace(World); }
    };

    // Flitter I on a free cell, newborn with the given health; its traits are left alone.
    template <typename Slots>
    void PlaceFlitter(TWorld& world, int I, Slots& slots, std::int32_t health)
    {
        TFlitter& f = world.Population[I];
        const TCell cell = slots.FreePlace();
        slots.FlitterMoved(I, cell.X, cell.Y);
        f.X = cell.X;
        f.Y = cell.Y;
        f.Health = health;
        f.Age = 1;
    }

    template <typename Slots> void Replace(TWorld& world, int I, Slots& slots)
    {
        const int P = FittestFlitter(world);
        TFlitter& child = world.Population[I];
        PlaceFlitter(world, I, slots, OffspringHealth);
        // P may be I itself; each trait reads the fittest's value before writing its own.
        for (double TFlitter::*trait :
            { &TFlitter::Strength, &TFlitter::FoodPull, &TFlitter::CentrePull }) {
            const double R = world.Random.Real();
            const double parent = world.Population[P].*trait;
            const double blended = (child.*trait + parent) * BlendFactor
                + (R - VariationOffset) * (parent * VariationScale);
            // A long run can drive a trait past the largest double; it stops there instead.
            child.*trait = std::clamp(blended, -TraitLimit, TraitLimit);
        }
        ++world.Tally.Births;
    }

    template <typename Slots> void Age(TWorld& world, int I, Slots& slots)
    {
        TFlitter& f = world.Population[I];
        if (f.Health >= 0) {
            f.Age = SaturatingAdd(f.Age, 1);
            f.Health = SaturatingAdd(f.Health, -HealthLoss);
        } else {
            Replace(world, I, slots);
        }
    }

    template <typename Slots> void Feed(TWorld& world, int I, const Slots& slots)
    {
        const int F = slots.FoodTouching(I);
        if (F < 0)
            return;
        ++world.Tally.Meals;
        world.Population[I].Health = SaturatingAdd(world.Population[I].Health, world.FoodGain);
        world.Food[F].Amount
            = SaturatingAdd(world.Food[F].Amount, -std::int64_t { world.FoodGain });
    }

    template <typename Slots> void Contest(TWorld& world, int I, const Slots& slots)
    {
        const int K = slots.NeighbourTouching(I);
        if (K < 0)
            return;
        ++world.Tally.Contests;
        TFlitter& f = world.Population[I];
        TFlitter& k = world.Population[K];
        const double mine = f.Strength * f.Health;
        const double theirs = k.Strength * k.Health;
        const std::int64_t prize = world.WinPrize;
        if (mine > theirs) {
            f.Health = SaturatingAdd(f.Health, prize);
            k.Health = SaturatingAdd(k.Health, -prize);
        } else {
            f.Health = SaturatingAdd(f.Health, -prize);
            k.Health = SaturatingAdd(k.Health, prize);
        }
    }

    template <typename Slots> void Regrow(TWorld& world, int J, Slots& slots)
    {
        TFood& food = world.Food[J];
        if (food.Amount > 0)
            return;
        const TCell cell = slots.FreePlace();
        slots.FoodMoved(J, cell.X, cell.Y);
        food.X = cell.X;
        food.Y = cell.Y;
        food.Amount = RegrownAmount;
        ++world.Tally.Regrown;
    }

} // namespace

std::int64_t RoundHalfEven(std::int64_t num, std::int64_t den)
{
    std::int64_t q = num / den;
    std::int64_t r = num % den;
    if (r < 0) { // floor division
        r += den;
        --q;
    }
    if (2 * r > den || (2 * r == den && (q & 1) != 0))
        ++q;
    return q;
}

std::int32_t SaturatingAdd(std::int32_t a, std::int64_t b)
{
    const std::int64_t sum = std::int64_t { a } + b;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        sum, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

bool IsOccupied(const TWorld& world, std::int32_t X, std::int32_t Y)
{
    bool hit = false;
    for (const auto& f : world.Population)
        hit |= (f.X == X) & (f.Y == Y);
    for (const auto& f : world.Food)
        hit |= (f.X == X) & (f.Y == Y);
    return hit;
}

TCell RandomFreePlace(TWorld& world)
{
    TSlots slots(world);
    return slots.FreePlace();
}

void InitPopulation(TWorld& world)
{
    if (!GardenFits(world.FieldWidth, world.FieldHeight))
        throw TGardenError("a garden of " + std::to_string(world.FieldWidth) + " x "
            + std::to_string(world.FieldHeight)
            + " cells is too small: width and height must be at least 1"
            + " and the garden must have at least " + std::to_string(MinFieldCells) + " cells");
    TSlots slots(world);
    world.StepCount = 0;
    world.Tally = {};
    for (int i = 0; i < FlitterCount; ++i) {
        TFlitter& f = world.Population[i];
        PlaceFlitter(world, i, slots, StartHealth);
        f.Strength = world.Random.Real();
        f.FoodPull = world.Random.Real();
        f.CentrePull = world.Random.Real();
    }
    for (int j = 0; j < FoodCount; ++j) {
        TFood& food = world.Food[j];
        const TCell cell = slots.FreePlace();
        slots.FoodMoved(j, cell.X, cell.Y);
        food.X = cell.X;
        food.Y = cell.Y;
        food.Amount = StartAmount;
    }
}

std::int32_t AverageAge(const TWorld& world)
{
    std::int64_t sum = 0;
    for (const auto& f : world.Population)
        sum += f.Age;
    return static_cast<std::int32_t>(RoundHalfEven(sum, FlitterCount));
}

std::int32_t AverageHealth(const TWorld& world)
{
    std::int64_t sum = 0;
    for (const auto& f : world.Population)
        sum += f.Health;
    return static_cast<std::int32_t>(RoundHalfEven(sum, FlitterCount));
}

std::int32_t Sign(double R)
{
    return (R > 0.0) - (R < 0.0);
}

void UpdateFoodCentre(TWorld& world)
{
    std::int64_t sumX = 0;
    std::int64_t sumY = 0;
    for (const auto& food : world.Food) {
        sumX += food.X;
        sumY += food.Y;
    }
    world.FoodCentre.X = static_cast<std::int32_t>(RoundHalfEven(sumX, FoodCount));
    world.FoodCentre.Y = static_cast<std::int32_t>(RoundHalfEven(sumY, FoodCount));
}

int NearestFood(const TWorld& world, std::int32_t X, std::int32_t Y)
{
    std::int64_t best = SearchBound;
    int result = 0;
    for (int J = 0; J < FoodCount; ++J) {
        const std::int64_t d = SquaredDistance(X, Y, world.Food[J].X, world.Food[J].Y);
        if (d < best) {
            best = d;
            result = J;
        }
    }
    return result;
}

int NearestNeighbour(const TWorld& world, std::int32_t X, std::int32_t Y)
{
    std::int64_t best = SearchBound;
    int result = 0;
    for (int K = 0; K < FlitterCount; ++K) {
        const TFlitter& k = world.Population[K];
        const std::int64_t d = SquaredDistance(X, Y, k.X, k.Y);
        if (d < best && X != k.X && Y != k.Y) {
            best = d;
            result = K;
        }
    }
    return result;
}

int FittestFlitter(const TWorld& world)
{
    std::int32_t best = FittestStart;
    int result = 0;
    for (int K = 0; K < FlitterCount; ++K) {
        if (world.Population[K].Health > best) {
            best = world.Population[K].Health;
            result = K;
        }
    }
    return result;
}

void AgeFlitter(TWorld& world, int I)
{
    TScan scan { world };
    Age(world, I, scan);
}

void FeedFlitter(TWorld& world, int I)
{
    Feed(world, I, TScan { world });
}

void ContestFlitter(TWorld& world, int I)
{
    Contest(world, I, TScan { world });
}

void RegrowFood(TWorld& world, int J)
{
    TScan scan { world };
    Regrow(world, J, scan);
}

void StepPopulation(TWorld& world)
{
    world.StepCount = world.StepCount > CounterLimit ? 1 : world.StepCount + 1;
    world.Tally = {};
    UpdateFoodCentre(world);
    TSlots slots(world);
    for (int I = 0; I < FlitterCount; ++I) {
        TFlitter& f = world.Population[I];
        const TFood& food = world.Food[slots.NearestFood(f.X, f.Y)];
        const std::int32_t dx
            = Sign(f.CentrePull * SignOf(std::int64_t { world.FoodCentre.X } - f.X)
                + f.FoodPull * SignOf(std::int64_t { food.X } - f.X));
        const std::int32_t dy
            = Sign(f.CentrePull * SignOf(std::int64_t { world.FoodCentre.Y } - f.Y)
                + f.FoodPull * SignOf(std::int64_t { food.Y } - f.Y));
        if (!slots.Occupied(f.X + dx, f.Y + dy)) {
            slots.FlitterMoved(I, f.X + dx, f.Y + dy);
            f.X += dx;
            f.Y += dy;
        }
        Age(world, I, slots);
        Feed(world, I, slots);
        Contest(world, I, slots);
    }
    for (int J = 0; J < FoodCount; ++J)
        Regrow(world, J, slots);
}

std::string TRandom::State() const
{
    std::ostringstream out;
    out << Engine;
    return out.str();
}

bool TRandom::SetState(std::string_view text)
{
    // Every word of the text form is a decimal below 2^32: the engine's word type is wider,
    // and a larger word read in would not be a state the generator can reach.
    std::vector<std::uint32_t> words;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t end = i;
        std::uint64_t value = 0;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9' && end - i < 11)
            value = value * 10 + static_cast<std::uint64_t>(text[end++] - '0');
        if (end == i || value > std::numeric_limits<std::uint32_t>::max())
            return false;
        words.push_back(static_cast<std::uint32_t>(value));
        if (end < text.size() && (text[end] != ' ' || end + 1 == text.size()))
            return false;
        i = end + 1;
    }
    if (words.size() < std::mt19937::state_size)
        return false;
    // The oldest word gives only its top bit to the next regeneration. With that bit and
    // every other word zero, every later draw would be zero.
    bool degenerate = (words[0] & 0x80000000u) == 0;
    for (std::size_t i = 1; degenerate && i < std::mt19937::state_size; ++i)
        degenerate = words[i] == 0;
    if (degenerate)
        return false;
    std::mt19937 engine;
    std::istringstream in { std::string(text) };
    in >> engine;
    if (in.fail() || !(in >> std::ws).eof())
        return false;
    // Only the text form itself, exactly as the engine writes it, is taken.
    std::ostringstream out;
    out << engine;
    if (out.str() != text)
        return false;
    Engine = engine;
    Scripted.clear();
    NextScripted = 0;
    return true;
}

} // namespace Flitters
