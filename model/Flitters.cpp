#include "Flitters.h"

#include <algorithm>
#include <limits>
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

    std::int32_t SignOf(std::int64_t v) { return (v > 0) - (v < 0); }

    bool GardenFits(std::int32_t width, std::int32_t height)
    {
        return width >= 1 && height >= 1 && std::int64_t { width } * height >= MinFieldCells;
    }

    // Which cells the fifty slots hold, while set-up or a step runs. With a grid the question
    // costs one load; without one (a huge garden, or a routine called on its own) it scans the
    // slots. The grid counts only cells inside the garden; other cells are always scanned.
    class TSlots {
    public:
        explicit TSlots(TWorld& world)
            : World(world)
        {
            const std::int64_t cells = std::int64_t { World.FieldWidth } * World.FieldHeight;
            if (World.FieldWidth < 1 || World.FieldHeight < 1 || cells > MaxGridCells)
                return;
            if (World.Occupancy.size() != static_cast<std::size_t>(cells))
                World.Occupancy.assign(static_cast<std::size_t>(cells), 0);
            Grid = World.Occupancy.data();
            for (const auto& f : World.Population)
                Add(f.X, f.Y, 1);
            for (const auto& f : World.Food)
                Add(f.X, f.Y, 1);
        }

        // Leaves the grid all zeros again, also when the step is left by an exception.
        ~TSlots()
        {
            if (!Grid)
                return;
            for (const auto& f : World.Population)
                Clear(f.X, f.Y);
            for (const auto& f : World.Food)
                Clear(f.X, f.Y);
        }

        TSlots(const TSlots&) = delete;
        TSlots& operator=(const TSlots&) = delete;

        bool Occupied(std::int32_t x, std::int32_t y) const
        {
            if (Grid && Inside(x, y))
                return Grid[Index(x, y)] != 0;
            return IsOccupied(World, x, y);
        }

        // A slot leaves (fromX, fromY) for (toX, toY).
        void Moved(std::int32_t fromX, std::int32_t fromY, std::int32_t toX, std::int32_t toY)
        {
            Add(fromX, fromY, -1);
            Add(toX, toY, 1);
        }

        TCell FreePlace()
        {
            if (World.FieldWidth < 1 || World.FieldHeight < 1
                || std::int64_t { World.FieldWidth } * World.FieldHeight < MinFieldCells)
                throw TGardenError("no free cell can be searched for in a garden of "
                    + std::to_string(World.FieldWidth) + " x " + std::to_string(World.FieldHeight)
                    + " cells");
            for (;;) {
                const std::int32_t x = World.Random.Integer(World.FieldWidth);
                const std::int32_t y = World.Random.Integer(World.FieldHeight);
                if (!Occupied(x, y))
                    return { x, y };
            }
        }

    private:
        bool Inside(std::int32_t x, std::int32_t y) const
        {
            return x >= 0 && y >= 0 && x < World.FieldWidth && y < World.FieldHeight;
        }
        std::size_t Index(std::int32_t x, std::int32_t y) const
        {
            return static_cast<std::size_t>(y) * static_cast<std::size_t>(World.FieldWidth)
                + static_cast<std::size_t>(x);
        }
        void Add(std::int32_t x, std::int32_t y, int delta)
        {
            if (Grid && Inside(x, y))
                Grid[Index(x, y)] = static_cast<std::uint8_t>(Grid[Index(x, y)] + delta);
        }
        void Clear(std::int32_t x, std::int32_t y)
        {
            if (Inside(x, y))
                Grid[Index(x, y)] = 0;
        }

        TWorld& World;
        std::uint8_t* Grid = nullptr;
    };

    // A routine called on its own, outside set-up and the step, scans the slots.
    struct TScan {
        TWorld& World;
        bool Occupied(std::int32_t x, std::int32_t y) const { return IsOccupied(World, x, y); }
        void Moved(std::int32_t, std::int32_t, std::int32_t, std::int32_t) { }
        TCell FreePlace() { return RandomFreePlace(World); }
    };

    template <typename Slots>
    void Replace(TWorld& world, int I, Slots& slots)
    {
        const int P = FittestFlitter(world);
        TFlitter& child = world.Population[I];
        const TCell cell = slots.FreePlace();
        slots.Moved(child.X, child.Y, cell.X, cell.Y);
        child.X = cell.X;
        child.Y = cell.Y;
        child.Health = OffspringHealth;
        child.Age = 1;
        // P may be I itself; each trait reads the fittest's value before writing its own.
        for (double TFlitter::*trait : { &TFlitter::Strength, &TFlitter::FoodPull, &TFlitter::CentrePull }) {
            const double R = world.Random.Real();
            const double parent = world.Population[P].*trait;
            child.*trait = (child.*trait + parent) * BlendFactor + (R - VariationOffset) * (parent * VariationScale);
        }
    }

    template <typename Slots>
    void Age(TWorld& world, int I, Slots& slots)
    {
        TFlitter& f = world.Population[I];
        if (f.Health >= 0) {
            f.Age = SaturatingAdd(f.Age, 1);
            f.Health = SaturatingAdd(f.Health, -HealthLoss);
        } else {
            Replace(world, I, slots);
        }
    }

    void FeedFrom(TWorld& world, int I, int F)
    {
        TFlitter& f = world.Population[I];
        TFood& food = world.Food[F];
        if (SquaredDistance(f.X, f.Y, food.X, food.Y) == 2) {
            f.Health = SaturatingAdd(f.Health, world.FoodGain);
            food.Amount = SaturatingAdd(food.Amount, -std::int64_t { world.FoodGain });
        }
    }

    template <typename Slots>
    void Regrow(TWorld& world, int J, Slots& slots)
    {
        TFood& food = world.Food[J];
        if (food.Amount > 0)
            return;
        const TCell cell = slots.FreePlace();
        slots.Moved(food.X, food.Y, cell.X, cell.Y);
        food.X = cell.X;
        food.Y = cell.Y;
        food.Amount = RegrownAmount;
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
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
        std::numeric_limits<std::int32_t>::max()));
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
            + std::to_string(world.FieldHeight) + " cells is too small: width and height must be at least 1"
            + " and the garden must have at least " + std::to_string(MinFieldCells) + " cells");
    TSlots slots(world);
    world.StepCount = 0;
    for (auto& f : world.Population) {
        const TCell cell = slots.FreePlace();
        slots.Moved(f.X, f.Y, cell.X, cell.Y);
        f.X = cell.X;
        f.Y = cell.Y;
        f.Health = StartHealth;
        f.Age = 1;
        f.Strength = world.Random.Real();
        f.FoodPull = world.Random.Real();
        f.CentrePull = world.Random.Real();
    }
    for (auto& food : world.Food) {
        const TCell cell = slots.FreePlace();
        slots.Moved(food.X, food.Y, cell.X, cell.Y);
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

std::int32_t Sign(double R) { return (R > 0.0) - (R < 0.0); }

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
    const TFlitter& f = world.Population[I];
    FeedFrom(world, I, NearestFood(world, f.X, f.Y));
}

void ContestFlitter(TWorld& world, int I)
{
    TFlitter& f = world.Population[I];
    const int K = NearestNeighbour(world, f.X, f.Y);
    TFlitter& k = world.Population[K];
    if (SquaredDistance(f.X, f.Y, k.X, k.Y) != 2)
        return;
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

void RegrowFood(TWorld& world, int J)
{
    TScan scan { world };
    Regrow(world, J, scan);
}

void StepPopulation(TWorld& world)
{
    world.StepCount = world.StepCount > CounterLimit ? 1 : world.StepCount + 1;
    UpdateFoodCentre(world);
    TSlots slots(world);
    for (int I = 0; I < FlitterCount; ++I) {
        TFlitter& f = world.Population[I];
        const std::int32_t x = f.X;
        const std::int32_t y = f.Y;
        const int F = NearestFood(world, x, y);
        const TFood& food = world.Food[F];
        const std::int32_t dx = Sign(f.CentrePull * SignOf(std::int64_t { world.FoodCentre.X } - x)
            + f.FoodPull * SignOf(std::int64_t { food.X } - x));
        const std::int32_t dy = Sign(f.CentrePull * SignOf(std::int64_t { world.FoodCentre.Y } - y)
            + f.FoodPull * SignOf(std::int64_t { food.Y } - y));
        if (!slots.Occupied(x + dx, y + dy)) {
            slots.Moved(x, y, x + dx, y + dy);
            f.X = x + dx;
            f.Y = y + dy;
        }
        Age(world, I, slots);
        // Food does not move during the flitters' turns, so a flitter still on the cell it
        // started from has the same nearest item.
        const bool sameCell = f.X == x && f.Y == y;
        FeedFrom(world, I, sameCell ? F : NearestFood(world, f.X, f.Y));
        ContestFlitter(world, I);
    }
    for (int J = 0; J < FoodCount; ++J)
        Regrow(world, J, slots);
}

} // namespace Flitters
