// The population model: a garden of flitters and food, its set-up and its step.
// Plain values and free functions over one world; standard library only.
#pragma once

#include "Settings.h"
#include "Twister.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Flitters {

// The counts of a world are the sizes of its Population and Food; a default world has
// DefaultFlitterCount and DefaultFoodCount (Settings.h).

// Rule constants of the step, in one place.
constexpr std::int32_t CounterLimit = 30000; // the counter wraps to 1 after 30001
constexpr std::int32_t SearchBound = 10000; // squared distance the nearest searches start at
constexpr std::int32_t FittestStart = -1000;
constexpr std::int32_t StartHealth = 20;
constexpr double BlendFactor = 0.5;
constexpr double VariationOffset = 0.5;
// An offspring's trait is held within this magnitude, so no infinity or NaN enters the world.
constexpr double TraitLimit = std::numeric_limits<double>::max();

// Smallest garden the set-up can fill with the given counts: a slot being placed still blocks
// its old cell, so every slot may be blocked while a free cell is searched for.
constexpr std::int64_t MinFieldCells(std::size_t flitters, std::size_t food)
{
    return static_cast<std::int64_t>(flitters) + static_cast<std::int64_t>(food) + 1;
}

struct TCell {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    friend bool operator==(const TCell&, const TCell&) = default;
};

struct TFlitter {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::int32_t Health = 0;
    std::int32_t Age = 0;
    double Strength = 0.0;
    double CentrePull = 0.0;
    double FoodPull = 0.0;
    friend bool operator==(const TFlitter&, const TFlitter&) = default;
};

struct TFood {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::int32_t Amount = 0;
    friend bool operator==(const TFood&, const TFood&) = default;
};

// How a contest moves health. Symmetric: the winner gains Win Prize and the loser loses it.
// LostPrize: the winner gains Win Prize and the loser's health changes by Lost Prize.
enum class TContestRule : std::uint8_t { Symmetric, LostPrize };
// The rule's name as options, keys and files give it: "symmetric" or "lost-prize"; and the
// rule of a name (false, rule untouched, for any other text).
const char* ContestRuleName(TContestRule rule);
bool ContestRuleOf(std::string_view name, TContestRule& rule);

// Who occupies a slot: an id never reused in its world (the set-up's flitters are 1 to N in
// slot order, each offspring takes the next), its parent (the fittest flitter of its birth)
// and blend parent (the flitter it replaced, whose traits it blends; 0 when that was the
// parent itself), its generation (0 at set-up, the parent's + 1), the step it was born at,
// and what it did over its life: meals eaten, children born with it as the parent.
// Ids 0 mean none.
struct TIndividual {
    std::uint64_t Id = 0;
    std::uint64_t Parent = 0;
    std::uint64_t BlendParent = 0;
    std::uint64_t Generation = 0;
    std::uint64_t Born = 0; // the world's Elapsed at birth
    std::uint64_t Meals = 0;
    std::uint64_t Children = 0;
    friend bool operator==(const TIndividual&, const TIndividual&) = default;
};

// A life that ended: the individual as it was when its offspring replaced it, its traits (an
// individual keeps the traits it was born with), the age it reached, its slot, and the step
// of its replacement.
struct TLife {
    TIndividual Who;
    double Strength = 0.0;
    double FoodPull = 0.0;
    double CentrePull = 0.0;
    std::int32_t Age = 0;
    std::uint32_t Slot = 0;
    std::uint64_t Died = 0;
    friend bool operator==(const TLife&, const TLife&) = default;
};

// The world's own random source: the generator std::mt19937 is, seeded once. Tests can script
// the next raw outputs, which are used before the generator's.
class TRandom {
public:
    explicit TRandom(std::uint32_t seed = TTwister::DefaultSeed) : Engine(seed) { }

    void Seed(std::uint32_t seed)
    {
        Engine.Seed(seed);
        Scripted.clear();
        NextScripted = 0;
    }

    // Uniform over 0 to n - 1, for n >= 1.
    std::int32_t Integer(std::int32_t n)
    {
        return static_cast<std::int32_t>((std::uint64_t { Next() } * std::uint64_t(n)) >> 32);
    }

    // Uniform over [0, 1).
    double Real() { return Next() / 4294967296.0; }

    // The next raw outputs to hand out before the generator's own.
    void Script(std::vector<std::uint32_t> raw)
    {
        Scripted = std::move(raw);
        NextScripted = 0;
    }
    bool ScriptDone() const { return NextScripted >= Scripted.size(); }

    // The generator's whole state in std::mt19937's text form. Scripted outputs are not part
    // of it: they exist only in tests.
    std::string State() const;
    // Restores a state that State() wrote and drops any script. Returns false, changing
    // nothing, for text that is not such a state: anything but the text form's decimal words
    // (each below 2^32, single spaces), or a state whose draws would all be zero from the
    // next regeneration on.
    bool SetState(std::string_view text);

    // The same generator state and the same scripted outputs still to come.
    friend bool operator==(const TRandom& a, const TRandom& b)
    {
        return a.Engine == b.Engine
            && std::equal(a.Scripted.begin() + std::ptrdiff_t(a.NextScripted), a.Scripted.end(),
                b.Scripted.begin() + std::ptrdiff_t(b.NextScripted), b.Scripted.end());
    }

    // Raw outputs that make a draw come out as wanted (for scripts).
    static std::uint32_t RawForReal(double r)
    {
        return static_cast<std::uint32_t>(r * 4294967296.0);
    }
    static std::uint32_t RawForInteger(std::int32_t k, std::int32_t n)
    {
        return static_cast<std::uint32_t>(
            ((std::uint64_t(k) << 32) + std::uint64_t(n) - 1) / std::uint64_t(n));
    }

private:
    [[gnu::always_inline]] std::uint32_t Next()
    {
        if (NextScripted < Scripted.size()) [[unlikely]]
            return Scripted[NextScripted++];
        return static_cast<std::uint32_t>(Engine());
    }

    TTwister Engine;
    std::vector<std::uint32_t> Scripted;
    std::size_t NextScripted = 0;
};

// The spatial index a world keeps between steps so that a step need not rebuild it. It is
// private to the model: a copy of a world starts without one and builds its own at its first
// set-up or step. Before each use it is checked against the slots and brought up to date, so
// the world's fields may be written freely.
class TIndexCache {
public:
    struct TState;

    TIndexCache() noexcept;
    TIndexCache(const TIndexCache&) noexcept;
    TIndexCache(TIndexCache&&) noexcept;
    TIndexCache& operator=(const TIndexCache&) noexcept;
    TIndexCache& operator=(TIndexCache&&) noexcept;
    ~TIndexCache();

    TState& State();
    // Bytes the index holds now, for the benchmarks' memory figures.
    std::size_t Bytes() const;

private:
    std::unique_ptr<TState> Held;
};

// What happened during the last step, counted as it happened: offspring that replaced a
// flitter, feeding stages whose nearest item touched the flitter (whatever the food gain),
// contest stages whose neighbour touched it, and food items regrown on a new cell.
struct TStepTally {
    std::uint32_t Births = 0;
    std::uint32_t Meals = 0;
    std::uint32_t Contests = 0;
    std::uint32_t Regrown = 0;
    friend bool operator==(const TStepTally&, const TStepTally&) = default;
};

// One whole world. A fresh value is all zeros; slots hold (0, 0) until the first set-up.
// TWorld() has the default counts; TWorld(N, M) has N flitters and M food items. The counts
// may also be changed by resizing the two vectors before a set-up.
struct TWorld {
    TWorld() = default;
    TWorld(std::size_t flitters, std::size_t food) : Population(flitters), Food(food) { }

    std::vector<TFlitter> Population = std::vector<TFlitter>(DefaultFlitterCount);
    std::vector<TFood> Food = std::vector<TFood>(DefaultFoodCount);
    std::int32_t StepCount = 0;
    TCell FoodCentre {};
    std::int32_t FieldWidth = 0;
    std::int32_t FieldHeight = 0;
    std::int32_t FoodGain = 0;
    std::int32_t WinPrize = 0;
    std::int32_t LostPrize = 0; // what a contest's loser's health changes by under LostPrize
    // The rules' knobs, read afresh at each use like the parameters.
    // Their ranges and defaults are in Settings.h.
    double Mutation = DefaultMutation;
    std::int32_t HealthLoss = DefaultHealthLoss;
    std::int32_t OffspringHealth = DefaultOffspringHealth;
    std::int32_t FoodAmount = DefaultFoodAmount;
    TContestRule ContestRule = TContestRule::Symmetric;
    TRandom Random;
    TStepTally Tally; // of the last step; zero after a set-up
    // Steps since the set-up, without the wrap of StepCount: what a birth and a death are
    // dated by. A loaded world goes on from the step it was saved at.
    std::uint64_t Elapsed = 0;
    // The individual in each slot, and the id the next offspring takes (above every id the
    // world has had). Numbered by the set-up; a world whose slots were resized by hand since
    // is numbered afresh at its next step, as NumberIndividuals does.
    std::vector<TIndividual> Individuals;
    std::uint64_t NextId = 1;
    // The lives that ended in the last step, in the order they ended; emptied at each step.
    std::vector<TLife> Ended;

    // Two worlds are the same when every field but the index they keep is: the slots (reals
    // compared as values), the counter, the garden, the parameters and the rules' constants,
    // the random source, the tally and the lineage.
    friend bool operator==(const TWorld& a, const TWorld& b);

    // The spatial index the set-up and the step keep (see TIndexCache); no rule reads it.
    TIndexCache& IndexCache() { return Cache; }
    const TIndexCache& IndexCache() const { return Cache; }

private:
    TIndexCache Cache;
};

// What a set-up or step asks its caller while it draws cells for free ones: in a crowded
// garden one placement may take many draws, and a step many placements, so that it can run
// long without ending a turn. Asked every PollDraws draws, from the thread that runs the
// set-up or step; asking draws nothing from the world's random source, so a world stepped
// with a poll that never stops it is the world stepped without one.
class TStopPoll {
public:
    virtual ~TStopPoll() = default;
    virtual bool StopRequested() = 0;
};

// The draws between two questions to a TStopPoll: a few milliseconds of drawing at most.
constexpr std::uint32_t PollDraws = std::uint32_t { 1 } << 16;

// Raised out of a set-up or step whose poll asked it to stop. The world is then part-way
// through it, each slot whole but some moved, aged or placed and some not: a caller that goes
// on with the world puts back a copy taken before.
class TStopped : public std::runtime_error {
public:
    TStopped() : std::runtime_error("stopped while drawing cells for free ones") { }
};

// Raised by InitPopulation for a garden that cannot hold the slots, or for a world without a
// flitter or without a food item (which no rule can serve).
class TGardenError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// At least the bytes a world of these counts and garden holds, its index included: the slots,
// at most 64 bytes a slot for the index and one bit a cell (a byte a cell, up to 1 MiB, for the
// default counts). For a runner that keeps many worlds at once.
std::size_t WorldBytes(
    std::size_t flitters, std::size_t food, std::int32_t width, std::int32_t height);

// Gives slots 1 to N the ids 1 to N in slot order, generation 0, no parents, born at
// Elapsed + 1 - Age (the step an age of 1 had, 0 at the earliest) and nothing done; the next
// id is N + 1. For a world made without them.
void NumberIndividuals(TWorld& world);
// The individual NumberIndividuals gives the slot.
TIndividual NumberedIndividual(const TWorld& world, std::size_t slot);

// Which spatial index answers the rules' searches. Every kind gives the same worlds; they
// differ only in speed. Automatic picks the fastest for the world: the lane index for the
// default counts on a garden of up to 2^20 cells, the grid index otherwise. Scanning
// is the plain reference that scans every slot for every question.
enum class TIndexKind { Automatic, Scanning, Grid, Lanes };

// True when any flitter or food slot holds exactly (X, Y), placed yet or not.
bool IsOccupied(const TWorld& world, std::int32_t X, std::int32_t Y);
// A cell inside the garden that no slot holds, by repeated draws.
TCell RandomFreePlace(TWorld& world);
// Sets up a new world on the current garden with the current counts: flitters 1 to N, then
// food items 1 to M. Throws TGardenError (world untouched) when the world has no flitter or no
// food item, or the garden is narrower or lower than 1 cell or has fewer than
// MinFieldCells(N, M) cells; TStopped when stop asks it to.
void InitPopulation(
    TWorld& world, TIndexKind kind = TIndexKind::Automatic, TStopPoll* stop = nullptr);

// "1 flitter", "2 food items": a count with its noun, singular for 1 (plural: noun + "s").
std::string Counted(std::uint64_t count, const std::string& noun);
// "20 flitters and 1 food item": the counts of a world as messages give them.
std::string CountsText(std::uint64_t flitters, std::uint64_t food);

// Below this share of free cells a placement draws more than 100 cells on average.
constexpr double CrowdedShare = 0.01;
// One line for the user before a world is run whose slots, each on a cell of its own, leave
// fewer than CrowdedShare of the garden's cells free: a birth or a regrowth then draws cells
// until it finds one of the few free ones, so steps can take long. Empty for a roomier garden
// (or one too small to hold the slots, which the set-up refuses).
std::string CrowdedGardenNote(
    std::int64_t width, std::int64_t height, std::uint64_t flitters, std::uint64_t food);
// Mean age and health of the flitters, rounded; 0 for a world without flitters.
std::int32_t AverageAge(const TWorld& world);
std::int32_t AverageHealth(const TWorld& world);
// Both averages in one pass over the population, for callers that take them every step.
struct TAverages {
    std::int32_t Age = 0;
    std::int32_t Health = 0;
};
TAverages Averages(const TWorld& world);
// The life level the window and the rows show: average age plus average health.
constexpr std::int64_t LifeLevel(const TAverages& averages)
{
    return std::int64_t { averages.Age } + averages.Health;
}

// One step of the whole world. Throws TGardenError for a world without a flitter or food item
// or with a garden too small to place one; TStopped when stop asks it to.
void StepPopulation(
    TWorld& world, TIndexKind kind = TIndexKind::Automatic, TStopPoll* stop = nullptr);

// The step's own routines, exposed for tests. Indices are 0-based here (slot 0 is the
// first flitter or food item); processing order and ties are unchanged.
inline std::int32_t Sign(double R)
{
    return (R > 0.0) - (R < 0.0);
}
void UpdateFoodCentre(TWorld& world);
// The sums of the food items' X and of their Y coordinates; and the centre from them, for an
// index that keeps the sums as the items move.
struct TFoodSums {
    std::int64_t X = 0;
    std::int64_t Y = 0;
};
void UpdateFoodCentre(TWorld& world, TFoodSums sums);
int NearestFood(const TWorld& world, std::int32_t X, std::int32_t Y);
int NearestNeighbour(const TWorld& world, std::int32_t X, std::int32_t Y);
int FittestFlitter(const TWorld& world);
void AgeFlitter(TWorld& world, int I);
void FeedFlitter(TWorld& world, int I);
void ContestFlitter(TWorld& world, int I);
void RegrowFood(TWorld& world, int J);

// Rounded quotient of two integers, halves to the even neighbour (den > 0).
std::int64_t RoundHalfEven(std::int64_t num, std::int64_t den);
// Addition that stops at the 32-bit limits instead of overflowing.
inline std::int32_t SaturatingAdd(std::int32_t a, std::int64_t b)
{
    const std::int64_t sum = std::int64_t { a } + b;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        sum, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

} // namespace Flitters
