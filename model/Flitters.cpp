/*
 * Connects the public functions on a world to the rule templates in Rules, handing each the index
 * it searches with. Set-up, steps and free-place draws go through WithIndex, which picks lanes,
 * grid or scan and keeps reusable state in the world's TIndexCache; the functions for a single
 * rule build a scan index on the spot. The rest rounds and averages in integers, words messages,
 * estimates memory and turns the random generator's state into text and back.
 */
#include "Flitters.h"

#include <charconv>

#include "GridIndex.h"
#include "LaneIndex.h"
#include "Rules.h"
#include "ScanIndex.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>

namespace Flitters {

// What outlasts one call of WithIndex: Lanes is the record a TLaneIndex works on, while Grid is
// itself the index. Turning to one of them empties the other, so a world does not pay for both.
struct TIndexCache::TState {
    TLaneRecord Lanes;
    TGridIndex Grid;
};

namespace {

    // The index of the given kind for the world, handed to f.
    template <typename F> decltype(auto) WithIndex(TWorld& world, TIndexKind kind, F&& f)
    {
        if (kind == TIndexKind::Automatic)
            kind = TLaneIndex::Fits(world)  ? TIndexKind::Lanes
                : TGridIndex::Serves(world) ? TIndexKind::Grid
                                            : TIndexKind::Scanning;
        // A grid asked for by name gives way to the scan where it cannot serve the world, rather
        // than failing.
        if (kind == TIndexKind::Grid && !TGridIndex::Serves(world))
            kind = TIndexKind::Scanning;
        TIndexCache::TState& state = world.IndexCache().State();
        switch (kind) {
        case TIndexKind::Lanes: {
            state.Grid.Release();
            // This index ends with the call, as the scan below does, so f must not return a
            // reference into it.
            TLaneIndex index(world, state.Lanes);
            return f(index);
        }
        case TIndexKind::Grid: {
            if (!state.Lanes.Grid.empty())
                state.Lanes = {};
            state.Grid.Sync(world);
            return f(state.Grid);
        }
        default: {
            TScanIndex index(world);
            return f(index);
        }
        }
    }

    // A world whose slots were made or resized by hand is numbered before a rule reads its
    // individuals.
    void EnsureIndividuals(TWorld& world)
    {
        // Only the counts are compared, so flitters replaced one for one by hand keep the old
        // records. Renumbering starts all records afresh, ids included.
        if (world.Individuals.size() != world.Population.size()) [[unlikely]]
            NumberIndividuals(world);
    }

    void CheckCounts(const TWorld& world)
    {
        if (world.Population.empty() || world.Food.empty())
            throw TGardenError("a world needs at least 1 flitter and 1 food item; this one has "
                + CountsText(world.Population.size(), world.Food.size()));
    }

} // namespace

// Defaulted here and not in the class, because destroying Held needs the complete TState.
TIndexCache::TIndexCache() noexcept = default;
// A copy builds its own index at its first use.
TIndexCache::TIndexCache(const TIndexCache&) noexcept { }
TIndexCache::TIndexCache(TIndexCache&&) noexcept = default;
TIndexCache& TIndexCache::operator=(const TIndexCache& other) noexcept
{
    // The held index describes the world being overwritten, so it is dropped. Self-assignment
    // changes nothing and keeps it.
    if (this != &other)
        Held.reset();
    return *this;
}
TIndexCache& TIndexCache::operator=(TIndexCache&&) noexcept = default;
TIndexCache::~TIndexCache() = default;

TIndexCache::TState& TIndexCache::State()
{
    // Made at first use, so a world that is only read or copied carries no index.
    if (!Held)
        Held = std::make_unique<TState>();
    return *Held;
}

std::size_t TIndexCache::Bytes() const
{
    return Held ? Held->Grid.Bytes() + Held->Lanes.Grid.capacity() : 0;
}

// Rounds num / den to the nearest integer, ties to the even one; den must be positive. 5 / 2 has q
// 2 and r 1, a tie with q even, and gives 2; 7 / 2 gives 4. For -7 / 2 the division yields -3 and
// -1, the floor step makes them -4 and 1, and the tie stays at the even -4.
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

std::size_t WorldBytes(
    std::size_t flitters, std::size_t food, std::int32_t width, std::int32_t height)
{
    // Negative sides count as 0, since converting them to size_t would give huge numbers.
    const std::size_t cells = static_cast<std::size_t>(std::max(width, 0))
        * static_cast<std::size_t>(std::max(height, 0));
    std::size_t index = 64 * (flitters + food) + cells / 8 + 64;
    // The bracket equals (width + 2) * (height + 2), a byte for each cell of a garden one cell
    // wider on every side: for 10 x 5 it is 50 + 30 + 4 = 84 = 12 * 7.
    if (TLaneIndex::Fits(flitters, food, width, height))
        index = (cells + 2 * static_cast<std::size_t>(width + height) + 4) + sizeof(TLaneRecord);
    return sizeof(TWorld) + sizeof(TIndexCache::TState)
        + flitters * (sizeof(TFlitter) + sizeof(TIndividual)) + food * sizeof(TFood) + index;
}

const char* ContestRuleName(TContestRule rule)
{
    return rule == TContestRule::LostPrize ? "lost-prize" : "symmetric";
}

bool ContestRuleOf(std::string_view name, TContestRule& rule)
{
    // Comparing with ContestRuleName keeps the two directions in step: a new rule needs its name
    // there and a place in this list. An unknown name leaves rule untouched.
    for (const TContestRule r : { TContestRule::Symmetric, TContestRule::LostPrize })
        if (name == ContestRuleName(r)) {
            rule = r;
            return true;
        }
    return false;
}

TIndividual NumberedIndividual(const TWorld& world, std::size_t slot)
{
    // Ages below 1 count as 1. At Elapsed 100 an age of 5 gives lived 4 and so 96; at Elapsed 3
    // the difference would wrap below zero, so 0 is stored.
    const auto lived = static_cast<std::uint64_t>(std::max(world.Population[slot].Age, 1)) - 1;
    return { slot + 1, 0, 0, 0, world.Elapsed > lived ? world.Elapsed - lived : 0, 0, 0 };
}

void NumberIndividuals(TWorld& world)
{
    const std::size_t n = world.Population.size();
    world.Individuals.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        world.Individuals[i] = NumberedIndividual(world, i);
    // Ids are slot + 1, so 1 to n are taken and this is the first free one.
    world.NextId = n + 1;
}

bool IsOccupied(const TWorld& world, std::int32_t X, std::int32_t Y)
{
    // A scan needs only the const world and leaves its index cache alone.
    return TScanIndex(world).Occupied(X, Y);
}

TCell RandomFreePlace(TWorld& world)
{
    return WithIndex(world, TIndexKind::Automatic,
        [&](auto& index) { return Rules::FreePlace(world, index, nullptr); });
}

void InitPopulation(TWorld& world, TIndexKind kind, TStopPoll* stop)
{
    // Both checks run before any index is built. The counts go first, so the message about size
    // speaks of a world that has flitters and food.
    CheckCounts(world);
    if (!Rules::GardenFits(world))
        throw TGardenError("a garden of " + std::to_string(world.FieldWidth) + " x "
            + std::to_string(world.FieldHeight)
            + " cells is too small: width and height must be at least 1 and the garden must "
              "have at least "
            + std::to_string(MinFieldCells(world.Population.size(), world.Food.size()))
            + " cells for " + CountsText(world.Population.size(), world.Food.size()));
    Rules::TDrawPoll draws(stop);
    WithIndex(world, kind, [&](auto& index) { Rules::SetUp(world, index, draws); });
}

std::string Counted(std::uint64_t count, const std::string& noun)
{
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string CountsText(std::uint64_t flitters, std::uint64_t food)
{
    return Counted(flitters, "flitter") + " and " + Counted(food, "food item");
}

std::string CrowdedGardenNote(
    std::int64_t width, std::int64_t height, std::uint64_t flitters, std::uint64_t food)
{
    if (width < 1 || height < 1)
        return {};
    // Products and sums in doubles: no count or side overflows them, and the share is rough.
    const double cells = double(width) * double(height);
    const double free = cells - double(flitters) - double(food);
    // Past this line free is at least 1, so the cast below never meets a negative number and the
    // division never a zero. A full or overfull garden gets no note.
    if (free < 1 || free >= CrowdedShare * cells)
        return {};
    const auto freeCells = static_cast<std::uint64_t>(free);
    char draws[32];
    // Cells drawn at random hit a free one once in cells / free tries on average: 1000 x 1000
    // cells with 995000 taken leave 5000 free, hence about 200 draws.
    std::snprintf(draws, sizeof draws, "%.0f", cells / free);
    return "a garden of " + std::to_string(width) + " x " + std::to_string(height) + " cells with "
        + CountsText(flitters, food) + " leaves "
        + Counted(freeCells, "cell") + " free, under 1 %: each birth and regrowth draws about "
        + draws + " cells to find a free one, so steps may be slow";
}

namespace {
    // An empty population has mean 0 instead of a division by zero.
    std::int32_t Mean(std::int64_t sum, std::size_t count)
    {
        return count
            ? static_cast<std::int32_t>(RoundHalfEven(sum, static_cast<std::int64_t>(count)))
            : 0;
    }
} // namespace

// The index cache is left out on purpose of meaning: it is derived from the world, so two worlds
// are equal whether or not either has built one. A new field that belongs to a world's state must
// be added here.
bool operator==(const TWorld& a, const TWorld& b)
{
    return a.Population == b.Population && a.Food == b.Food && a.StepCount == b.StepCount
        && a.FoodCentre == b.FoodCentre && a.FieldWidth == b.FieldWidth
        && a.FieldHeight == b.FieldHeight && a.FoodGain == b.FoodGain && a.WinPrize == b.WinPrize
        && a.LostPrize == b.LostPrize && a.Mutation == b.Mutation && a.HealthLoss == b.HealthLoss
        && a.OffspringHealth == b.OffspringHealth && a.FoodAmount == b.FoodAmount
        && a.ContestRule == b.ContestRule && a.Random == b.Random && a.Tally == b.Tally
        && a.Elapsed == b.Elapsed && a.Individuals == b.Individuals && a.NextId == b.NextId
        && a.Ended == b.Ended;
}

TAverages Averages(const TWorld& world)
{
    // Summed in 64 bits, as many 32-bit values together can exceed 32.
    std::int64_t ages = 0, healths = 0;
    for (const auto& f : world.Population) {
        ages += f.Age;
        healths += f.Health;
    }
    return { Mean(ages, world.Population.size()), Mean(healths, world.Population.size()) };
}

std::int32_t AverageAge(const TWorld& world)
{
    return Averages(world).Age;
}

std::int32_t AverageHealth(const TWorld& world)
{
    return Averages(world).Health;
}

void UpdateFoodCentre(TWorld& world)
{
    TFoodSums sums;
    // Run at every step over every item: unrolled, as the loop's own work is most of it.
#pragma GCC unroll 4
    for (const auto& food : world.Food) {
        sums.X += food.X;
        sums.Y += food.Y;
    }
    UpdateFoodCentre(world, sums);
}

// For callers that already hold the sums of the food's coordinates; they must cover exactly the
// items now in Food, as the count is taken from there. Without food the centre stays where it was.
void UpdateFoodCentre(TWorld& world, TFoodSums sums)
{
    if (world.Food.empty())
        return;
    const auto count = static_cast<std::int64_t>(world.Food.size());
    world.FoodCentre.X = static_cast<std::int32_t>(RoundHalfEven(sums.X, count));
    world.FoodCentre.Y = static_cast<std::int32_t>(RoundHalfEven(sums.Y, count));
}

int NearestFood(const TWorld& world, std::int32_t X, std::int32_t Y)
{
    // A negative result of the search becomes 0, so the caller always gets a number it can use as
    // an index when there is food, but cannot tell "none found" from item 0.
    return std::max(TScanIndex(world).NearestFood(X, Y, SearchBound), 0);
}

int NearestNeighbour(const TWorld& world, std::int32_t X, std::int32_t Y)
{
    return std::max(TScanIndex(world).NearestNeighbour(X, Y, SearchBound), 0);
}

int FittestFlitter(const TWorld& world)
{
    return TScanIndex(world).FittestFlitter();
}

void AgeFlitter(TWorld& world, int I)
{
    // Must come before the rule, which works on the individuals' records as well as the flitters.
    EnsureIndividuals(world);
    TScanIndex index(world);
    Rules::Age(world, I, index);
}

void FeedFlitter(TWorld& world, int I)
{
    EnsureIndividuals(world);
    TScanIndex index(world);
    Rules::Feed(world, I, index);
}

void ContestFlitter(TWorld& world, int I)
{
    TScanIndex index(world);
    Rules::Contest(world, I, index);
}

void RegrowFood(TWorld& world, int J)
{
    TScanIndex index(world);
    Rules::Regrow(world, J, index);
}

void StepPopulation(TWorld& world, TIndexKind kind, TStopPoll* stop)
{
    // The order matters: an empty world is refused before it is numbered, and the records match
    // the population before the rules run.
    CheckCounts(world);
    EnsureIndividuals(world);
    Rules::TDrawPoll draws(stop);
    WithIndex(world, kind, [&](auto& index) { Rules::Step(world, index, draws); });
}

std::string TRandom::State() const
{
    std::string out;
    // A 32-bit word has at most 10 digits, and the space makes 11; the position takes the last
    // share.
    out.reserve(11 * (TTwister::StateSize + 1));
    char word[24];
    for (const std::uint32_t w : Engine.Words) {
        out.append(word, std::to_chars(word, word + sizeof word, w).ptr);
        out += ' ';
    }
    out.append(word, std::to_chars(word, word + sizeof word, Engine.Position).ptr);
    return out;
}

bool TRandom::SetState(std::string_view text)
{
    // Exactly the text form: StateSize words and the position, each a decimal below 2^32
    // without a leading zero, single spaces between them. A word of the engine is 32 bits: a
    // larger one would not be a state the generator can reach.
    TTwister engine;
    std::size_t count = 0;
    // Each round reads one number starting at i and checks the character after it. The bound
    // includes text.size(), so an empty text enters the loop and is refused for having no digit.
    for (std::size_t i = 0; i <= text.size(); ++count) {
        std::size_t end = i;
        std::uint64_t value = 0;
        // Stopping after 11 digits keeps value far below the 64-bit limit, and 11 digits are
        // already enough to fail the checks that follow.
        while (end < text.size() && text[end] >= '0' && text[end] <= '9' && end - i < 11)
            value = value * 10 + static_cast<std::uint64_t>(text[end++] - '0');
        // "0" passes but "07" does not. The test on count comes before the number is stored, so a
        // surplus number is refused and never lands in Position.
        if (end == i || value > std::numeric_limits<std::uint32_t>::max()
            || (text[i] == '0' && end - i > 1) || count > TTwister::StateSize)
            return false;
        if (count < TTwister::StateSize)
            engine.Words[count] = static_cast<std::uint32_t>(value);
        else
            engine.Position = static_cast<std::size_t>(value);
        // A number must be followed by the end or by one space with something after it: "1 2 "
        // fails here, and "1  2" fails at the next round, which finds no digit.
        if (end < text.size() && (text[end] != ' ' || end + 1 == text.size()))
            return false;
        i = end + 1;
    }
    if (count != TTwister::StateSize + 1)
        return false;
    // The oldest word gives only its top bit to the next regeneration. With that bit and
    // every other word zero, every later draw would be zero.
    bool degenerate = (engine.Words[0] & 0x80000000u) == 0;
    for (std::size_t i = 1; degenerate && i < TTwister::StateSize; ++i)
        degenerate = engine.Words[i] == 0;
    if (degenerate)
        return false;
    // Reached only by a text that passed each check; until here the work was on a local engine, so
    // a refused text leaves the generator as it was.
    Engine = engine;
    Scripted.clear();
    NextScripted = 0;
    return true;
}

} // namespace Flitters
