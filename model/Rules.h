// The rules of set-up and of the step, in one place, over a spatial index (SpatialIndex.h).
// Every index gives the same answers, so every index gives the same worlds. Private to the
// model: Flitters.cpp instantiates these for each index.
#pragma once

#include "SpatialIndex.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Flitters::Rules {

// The stages run for every flitter at every step: inlined into the step's loop, so that the
// index's state stays in registers across them.
#define FLITTERS_STAGE [[gnu::always_inline]] inline

inline std::int32_t SignOf(std::int64_t v)
{
    return (v > 0) - (v < 0);
}

inline bool GardenFits(const TWorld& world)
{
    return world.FieldWidth >= 1 && world.FieldHeight >= 1
        && std::int64_t { world.FieldWidth } * world.FieldHeight
        >= MinFieldCells(world.Population.size(), world.Food.size());
}

// Counts the missed draws of cells over a set-up or step and asks the caller's poll, if any,
// every PollDraws of them, raising TStopped when it asks to stop. A search counts down the
// misses left in a local and hands them back when it ends.
class TDrawPoll {
public:
    explicit TDrawPoll(TStopPoll* poll = nullptr) : Poll(poll) { }
    std::uint32_t Left() const { return LeftMisses; }
    void Keep(std::uint32_t left) { LeftMisses = left; }
    // Asks the poll; the misses until the next question.
    std::uint32_t Ask()
    {
        if (Poll && Poll->StopRequested())
            throw TStopped();
        return PollDraws;
    }

private:
    TStopPoll* const Poll;
    std::uint32_t LeftMisses = PollDraws;
};

// FreePlace's error for a garden too small for its slots; out of line, so that the search's
// own frame stays small: the message's strings are built only here.
[[noreturn, gnu::noinline, gnu::cold]] inline void GardenFull(const TWorld& world)
{
    throw TGardenError("no free cell can be searched for in a garden of "
        + std::to_string(world.FieldWidth) + " x " + std::to_string(world.FieldHeight)
        + " cells holding " + CountsText(world.Population.size(), world.Food.size()));
}

// A cell of the garden drawn from random: X, then Y. The regrowth pass's look-ahead draws
// from a copy of the world's source as FreePlace draws from the source.
inline TCell DrawCell(TRandom& random, const TWorld& world)
{
    const std::int32_t x = random.Integer(world.FieldWidth);
    const std::int32_t y = random.Integer(world.FieldHeight);
    return { x, y };
}

// A cell inside the garden that no slot holds: drawn (DrawCell) until the cell is free. The
// draws are not bounded; the poll, if any, may end them.
template <SpatialIndex Index> TCell FreePlace(TWorld& world, const Index& index, TDrawPoll* draws)
{
    if (!GardenFits(world)) [[unlikely]]
        GardenFull(world);
    std::uint32_t left = draws ? draws->Left() : PollDraws;
    for (;;) {
        const TCell cell = DrawCell(world.Random, world);
        if (!index.Occupied(cell.X, cell.Y)) {
            if (draws)
                draws->Keep(left);
            return cell;
        }
        if (--left == 0)
            left = draws ? draws->Ask() : PollDraws;
    }
}

// Flitter I on a free cell, newborn with the given health; its traits are left alone.
template <SpatialIndex Index>
void PlaceFlitter(
    TWorld& world, int I, Index& index, std::int32_t health, TDrawPoll* draws = nullptr)
{
    TFlitter& f = world.Population[I];
    const TCell cell = FreePlace(world, index, draws);
    index.FlitterMoved(I, cell);
    f.X = cell.X;
    f.Y = cell.Y;
    f.Health = health;
    f.Age = 1;
    index.HealthChanged(I);
}

template <SpatialIndex Index>
void PlaceFood(TWorld& world, int J, Index& index, TDrawPoll* draws = nullptr)
{
    TFood& food = world.Food[J];
    const TCell cell = FreePlace(world, index, draws);
    index.FoodMoved(J, cell);
    food.X = cell.X;
    food.Y = cell.Y;
}

template <SpatialIndex Index> void SetUp(TWorld& world, Index& index, TDrawPoll& draws)
{
    world.StepCount = 0;
    world.Elapsed = 0;
    world.Tally = {};
    world.Ended.clear();
    for (std::size_t i = 0; i < world.Population.size(); ++i) {
        TFlitter& f = world.Population[i];
        PlaceFlitter(world, static_cast<int>(i), index, StartHealth, &draws);
        f.Strength = world.Random.Real();
        f.FoodPull = world.Random.Real();
        f.CentrePull = world.Random.Real();
    }
    for (std::size_t j = 0; j < world.Food.size(); ++j) {
        PlaceFood(world, static_cast<int>(j), index, &draws);
        world.Food[j].Amount = world.FoodAmount;
    }
    NumberIndividuals(world);
}

// Food item J's cell, from the index when it can tell it without reading the world's item.
template <SpatialIndex Index>
FLITTERS_STAGE TCell FoodCell(const TWorld& world, const Index& index, int J)
{
    if constexpr (requires { index.FoodCell(J); })
        return index.FoodCell(J);
    else
        return { world.Food[std::size_t(J)].X, world.Food[std::size_t(J)].Y };
}

// The cell one step from flitter f's by the signs of its two weighted pulls, toward centre and
// toward food, on each axis.
FLITTERS_STAGE TCell Target(const TFlitter& f, TCell centre, TCell food)
{
#if defined(__SSE2__)
    // Both axes at once, by the same operations in the same order on each: the signs of the
    // differences, their products with the pulls, the sums, the sums' signs and the steps.
    static_assert(offsetof(TCell, Y) == 4 && offsetof(TFlitter, Y) == 4);
    auto pair = [](const auto& xy) {
        std::int64_t v;
        std::memcpy(&v, &xy, sizeof v);
        return v;
    };
    const __m128i here = _mm_set1_epi64x(pair(f));
    const __m128i there = _mm_set_epi64x(pair(food), pair(centre));
    const __m128i signs = _mm_sub_epi32(_mm_cmpgt_epi32(here, there), _mm_cmpgt_epi32(there, here));
    const __m128d toCentre = _mm_cvtepi32_pd(signs);
    const __m128d toFood = _mm_cvtepi32_pd(_mm_shuffle_epi32(signs, _MM_SHUFFLE(3, 2, 3, 2)));
    const __m128d sum = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(f.CentrePull), toCentre),
        _mm_mul_pd(_mm_set1_pd(f.FoodPull), toFood));
    // A true comparison is all ones: -1 in each half of its lane.
    const __m128d zero = _mm_setzero_pd();
    const __m128i steps = _mm_sub_epi32(
        _mm_castpd_si128(_mm_cmplt_pd(sum, zero)), _mm_castpd_si128(_mm_cmpgt_pd(sum, zero)));
    const __m128i moved = _mm_add_epi32(here, _mm_shuffle_epi32(steps, _MM_SHUFFLE(2, 0, 2, 0)));
#if defined(__x86_64__)
    // The low pair through a general register, x in its low half, rather than through memory.
    const auto low = static_cast<std::uint64_t>(_mm_cvtsi128_si64(moved));
    return { static_cast<std::int32_t>(low), static_cast<std::int32_t>(low >> 32) };
#else
    alignas(16) std::int32_t to[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(to), moved);
    return { to[0], to[1] };
#endif
#else
    return { f.X
            + Sign(f.CentrePull * SignOf(std::int64_t { centre.X } - f.X)
                + f.FoodPull * SignOf(std::int64_t { food.X } - f.X)),
        f.Y
            + Sign(f.CentrePull * SignOf(std::int64_t { centre.Y } - f.Y)
                + f.FoodPull * SignOf(std::int64_t { food.Y } - f.Y)) };
#endif
}

// Flitter I moves one cell by the signs of its two weighted pulls, toward the food centre and
// toward its nearest food item (item 1 when none is within the search bound), unless that cell
// is held.
template <SpatialIndex Index> FLITTERS_STAGE void Move(TWorld& world, int I, Index& index)
{
    TFlitter& f = world.Population[I];
    const int nearest = index.NearestFood(f.X, f.Y, SearchBound);
    // Both pulls point at or past cells the flitter could reach, so no coordinate overflows.
    const TCell to = Target(f, world.FoodCentre, FoodCell(world, index, nearest < 0 ? 0 : nearest));
    if (!index.Occupied(to.X, to.Y)) {
        index.FlitterMoved(I, to);
        f.X = to.X;
        f.Y = to.Y;
    }
}

// The offspring of the fittest flitter P and of the flitter it replaces, in the same slot. The
// life that ends is kept in Ended; the offspring takes the next id.
template <SpatialIndex Index>
void Replace(TWorld& world, int I, Index& index, TDrawPoll* draws = nullptr)
{
    const int P = index.FittestFlitter();
    TFlitter& child = world.Population[I];
    TIndividual& parent = world.Individuals[std::size_t(P)];
    TIndividual& slot = world.Individuals[std::size_t(I)];
    ++parent.Children; // before the record of I's life, which may be the parent's
    world.Ended.push_back({ slot, child.Strength, child.FoodPull, child.CentrePull, child.Age,
        static_cast<std::uint32_t>(I), world.Elapsed });
    const TIndividual born { world.NextId++, parent.Id, P == I ? 0 : slot.Id, parent.Generation + 1,
        world.Elapsed, 0, 0 };
    slot = born;
    PlaceFlitter(world, I, index, world.OffspringHealth, draws);
    // P may be I itself; each trait reads the fittest's value before writing its own.
    for (double TFlitter::*trait :
        { &TFlitter::Strength, &TFlitter::FoodPull, &TFlitter::CentrePull }) {
        const double R = world.Random.Real();
        const double parent = world.Population[P].*trait;
        const double blended = (child.*trait + parent) * BlendFactor
            + (R - VariationOffset) * (parent * world.Mutation);
        // A long run can drive a trait past the largest double; it stops there instead.
        child.*trait = std::clamp(blended, -TraitLimit, TraitLimit);
    }
    ++world.Tally.Births;
}

template <SpatialIndex Index>
FLITTERS_STAGE void Age(TWorld& world, int I, Index& index, TDrawPoll* draws = nullptr)
{
    TFlitter& f = world.Population[I];
    if (f.Health >= 0) {
        f.Age = SaturatingAdd(f.Age, 1);
        f.Health = SaturatingAdd(f.Health, -std::int64_t { world.HealthLoss });
        index.HealthChanged(I);
    } else {
        Replace(world, I, index, draws);
    }
}

// Flitter I eats from its nearest food item when that touches it diagonally. Only an item
// nearer than TouchBound can be both, so the search looks no further.
template <SpatialIndex Index> FLITTERS_STAGE void Feed(TWorld& world, int I, Index& index)
{
    TFlitter& f = world.Population[I];
    const int F = index.NearestFood(f.X, f.Y, TouchBound);
    if (F < 0)
        return;
    // A squared distance of 2 is one step on each axis.
    const TCell item = FoodCell(world, index, F);
    if (std::abs(std::int64_t { item.X } - f.X) != 1
        || std::abs(std::int64_t { item.Y } - f.Y) != 1)
        return;
    ++world.Tally.Meals;
    ++world.Individuals[std::size_t(I)].Meals;
    f.Health = SaturatingAdd(f.Health, world.FoodGain);
    world.Food[F].Amount = SaturatingAdd(world.Food[F].Amount, -std::int64_t { world.FoodGain });
    index.HealthChanged(I);
}

// Flitter I contests health with its nearest neighbour off its row and column when that
// touches it diagonally; no such neighbour can be nearer than that.
template <SpatialIndex Index> FLITTERS_STAGE void Contest(TWorld& world, int I, Index& index)
{
    TFlitter& f = world.Population[I];
    const int K = index.NearestNeighbour(f.X, f.Y, TouchBound);
    if (K < 0)
        return;
    ++world.Tally.Contests;
    TFlitter& k = world.Population[K];
    const double mine = f.Strength * f.Health;
    const double theirs = k.Strength * k.Health;
    const std::int64_t prize = world.WinPrize;
    // What the loser's health changes by.
    const std::int64_t lost
        = world.ContestRule == TContestRule::LostPrize ? std::int64_t { world.LostPrize } : -prize;
    if (mine > theirs) {
        f.Health = SaturatingAdd(f.Health, prize);
        k.Health = SaturatingAdd(k.Health, lost);
    } else {
        f.Health = SaturatingAdd(f.Health, lost);
        k.Health = SaturatingAdd(k.Health, prize);
    }
    index.HealthChanged(I);
    index.HealthChanged(K);
}

template <SpatialIndex Index>
FLITTERS_STAGE void Regrow(TWorld& world, int J, Index& index, TDrawPoll* draws = nullptr)
{
    if (world.Food[J].Amount > 0)
        return;
    PlaceFood(world, J, index, draws);
    world.Food[J].Amount = world.FoodAmount;
    ++world.Tally.Regrown;
}

// The first food item from J on that is eaten up, or the count of items: most are not, and
// are passed over four at a time.
inline int FirstEatenUp(const std::vector<TFood>& food, int J)
{
    const TFood* const items = food.data();
    const int count = static_cast<int>(food.size());
    while (count - J >= 4 && items[J].Amount > 0 && items[J + 1].Amount > 0
        && items[J + 2].Amount > 0 && items[J + 3].Amount > 0)
        J += 4;
    while (J < count && items[J].Amount > 0)
        ++J;
    return J;
}

// The regrowth pass for an index that asks memory ahead: the items RegrowAhead eaten-up items
// on, and the cells the pass will draw RegrowAhead cells on, are named to the index before
// their regrowth, so that what it reads is on its way into the cache meanwhile. In a large
// garden each regrowth otherwise waits on memory several times over, one read found from the
// last. Which items are eaten up does not change in the pass. The cells come from a copy of
// the random source, which draws what the source will draw as long as each of the pass's cells
// is taken at its first draw: when a drawn cell is found held, the copy starts again from the
// source. The regrowths themselves are the plain pass's; the hints change no answer.
template <SpatialIndex Index> void RegrowAsked(TWorld& world, Index& index, TDrawPoll& draws)
{
    constexpr int RegrowAhead = 8;
    const int food = static_cast<int>(world.Food.size());
    // The eaten-up items named and not yet regrown, in order: each is found once, by its naming.
    constexpr std::size_t Named = 16; // more than RegrowAhead + 1, a power of two
    std::array<int, Named> named;
    std::size_t oldest = 0, waiting = 0;
    int next = FirstEatenUp(world.Food, 0);
    auto name = [&] {
        index.FoodLeavesSoon(next);
        named[(oldest + waiting++) % Named] = next;
        next = FirstEatenUp(world.Food, next + 1);
    };
    for (int k = 0; k < RegrowAhead && next < food; ++k)
        name();
    if (waiting == 0)
        return;
    TRandom copy = world.Random;
    std::array<TCell, RegrowAhead> cells;
    auto draw = [&] {
        const TCell cell = DrawCell(copy, world);
        index.FoodMayArrive(cell);
        return cell;
    };
    for (TCell& cell : cells)
        cell = draw();
    std::size_t first = 0;
    while (waiting != 0) {
        if (next < food)
            name();
        const int J = named[oldest];
        oldest = (oldest + 1) % Named;
        --waiting;
        Regrow(world, J, index, &draws);
        const TFood& grown = world.Food[std::size_t(J)];
        if (cells[first] == TCell { grown.X, grown.Y }) {
            cells[first] = draw();
            first = (first + 1) % RegrowAhead;
        } else {
            copy = world.Random;
            for (std::size_t k = 0; k < RegrowAhead; ++k)
                cells[(first + k) % RegrowAhead] = draw();
        }
    }
}

template <SpatialIndex Index> void Step(TWorld& world, Index& index, TDrawPoll& draws)
{
    world.StepCount = world.StepCount > CounterLimit ? 1 : world.StepCount + 1;
    ++world.Elapsed;
    world.Tally = {};
    world.Ended.clear();
    // An index that keeps the sums of the items' coordinates spares a pass over them.
    if constexpr (requires { index.FoodSums(); })
        UpdateFoodCentre(world, index.FoodSums());
    else
        UpdateFoodCentre(world);
    const int flitters = static_cast<int>(world.Population.size());
    for (int I = 0; I < flitters; ++I) {
        index.TurnBegins(I);
        Move(world, I, index);
        Age(world, I, index, &draws);
        Feed(world, I, index);
        Contest(world, I, index);
    }
    if constexpr (requires { index.FoodMayArrive(TCell {}); }) {
        if (index.AsksAhead()) {
            RegrowAsked(world, index, draws);
            return;
        }
    }
    const int food = static_cast<int>(world.Food.size());
    for (int J = FirstEatenUp(world.Food, 0); J < food; J = FirstEatenUp(world.Food, J + 1))
        Regrow(world, J, index, &draws);
}

#undef FLITTERS_STAGE

// The set-up and the step without a stop poll.
template <SpatialIndex Index> void SetUp(TWorld& world, Index& index)
{
    TDrawPoll draws;
    SetUp(world, index, draws);
}
template <SpatialIndex Index> void Step(TWorld& world, Index& index)
{
    TDrawPoll draws;
    Step(world, index, draws);
}

} // namespace Flitters::Rules
