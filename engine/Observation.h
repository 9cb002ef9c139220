// What a model row reports of a world after set-up or a step: a list of named columns, each
// read off the world (and, for counts over several steps, off the steps since the last row).
#pragma once

#include "Flitters.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Engine {

// A number a row reports: whole, or real.
using TValue = std::variant<std::int64_t, double>;

// A column a row can report, and what it means (one line, for the help and the manual).
struct TColumnInfo {
    std::string_view Name;
    std::string_view Meaning;
};

// Events of the model's step tally, added up over steps.
struct TEventCounts {
    std::uint64_t Births = 0;
    std::uint64_t Meals = 0;
    std::uint64_t Contests = 0;
    std::uint64_t Regrown = 0;

    void Add(const Flitters::TStepTally& tally)
    {
        Births += tally.Births;
        Meals += tally.Meals;
        Contests += tally.Contests;
        Regrown += tally.Regrown;
    }
    friend bool operator==(const TEventCounts&, const TEventCounts&) = default;
};

// Mean and population standard deviation of one trait over the flitters: the sum in index order
// divided by their number, and the square root of the sum in index order of the squared
// deviations from that mean, divided by their number. Where those sums would pass the largest
// double (traits are held at it) they are taken on the traits scaled by a power of two, which
// gives what the formula gives without a limit on the exponent, so both stay finite.
struct TTraitStats {
    double Mean = 0.0;
    double Sd = 0.0;
};
TTraitStats TraitStats(const Flitters::TWorld& world, double Flitters::TFlitter::*trait);
// What TraitStats gives for strength, food pull and centre pull, with the three traits' sums
// taken side by side in one walk over the flitters and their squared deviations in a second.
struct TAllTraitStats {
    TTraitStats Strength, FoodPull, CentrePull;
};
TAllTraitStats TraitStatsOfAll(const Flitters::TWorld& world);
// The lowest and highest health and age of the flitters (not none), and the sums of their
// healths and of their ages.
struct TExtremes {
    std::int32_t MinHealth = 0, MaxHealth = 0, MinAge = 0, MaxAge = 0;
    std::int64_t Healths = 0, Ages = 0;
    friend bool operator==(const TExtremes&, const TExtremes&) = default;
};
TExtremes Extremes(std::span<const Flitters::TFlitter> population);
// The same, one flitter after the other: the plain walk the fast one is checked against.
TExtremes ExtremesOneByOne(std::span<const Flitters::TFlitter> population);
// The mean generation over the individuals (not none): their sum in slot order, as doubles,
// divided by their number; and the highest.
void Generations(
    const std::vector<Flitters::TIndividual>& individuals, double& mean, std::uint64_t& highest);

class TObservation {
public:
    // step,step_count,avg_age,avg_health,life_level: a model row when no columns are chosen.
    static const std::vector<std::string>& DefaultColumns();
    // Every column there is, in the order the help lists them.
    static std::span<const TColumnInfo> Catalogue();
    // Whether a column of this name can be reported.
    static bool Knows(const std::string& name);

    // The named columns, in this order; throws std::invalid_argument for an unknown name.
    explicit TObservation(const std::vector<std::string>& columns = DefaultColumns());

    const std::vector<std::string>& Names() const { return Columns; }

    // After set-up and after every step, reported or not, in order. Columns that count over the
    // steps between two rows are kept up here.
    void Start(const Flitters::TWorld&)
    {
        Events = {};
        Chained = false;
    }
    void Stepped(const Flitters::TWorld& world)
    {
        if (Needs & NeedsEvents)
            Events.Add(world.Tally);
        // A flitter's traits and an individual's generation change only at a birth, which the
        // step's tally counts: after steps of this world without one, the last row's trait
        // statistics and generations still hold.
        Chained = Chained && &world == SeenWorld && world.Elapsed == SeenElapsed + 1;
        Born = Born || world.Tally.Births != 0;
        SeenElapsed = world.Elapsed;
        StepsSince += 1;
    }

    // The columns' values, in column order, for the world as it is after `step` steps; starts
    // the counts of the next row.
    void Take(const Flitters::TWorld& world, std::uint64_t step, std::vector<TValue>& values);

    // The same row raw, for a writer that puts it out after every step: every column's number
    // at its place in the catalogue, as the bits of a whole number (two's complement) or of a
    // real, with the chosen columns' places in column order beside it. Columns not chosen may
    // hold anything.
    static constexpr std::size_t ColumnCount = 23;
    using TRawRow = std::array<std::uint64_t, ColumnCount>;
    void TakeRaw(const Flitters::TWorld& world, std::uint64_t step, TRawRow& row);
    std::span<const std::uint8_t> Places() const { return Reads; }
    // Whether the column at this place of the catalogue is a real (else a whole number).
    static constexpr bool IsReal(std::uint8_t place) { return (RealPlaces >> place) & 1u; }
    // Whether the column at this place changes only now and then (at a birth) and takes long
    // to write: the reals and the highest generation, a whole number that soon passes 999.
    static constexpr bool IsSteady(std::uint8_t place) { return (SteadyPlaces >> place) & 1u; }

    // What a row's columns are read from (by the column readers beside the catalogue): the
    // world, its step, and what is worked out of it once for all columns of the row, and only
    // when a column needs it.
    struct TReading {
        const Flitters::TWorld& World;
        std::uint64_t Step;
        std::int32_t Age = 0; // the model's Averages
        std::int32_t Health = 0;
        std::int32_t MinHealth = 0, MaxHealth = 0, MinAge = 0, MaxAge = 0;
        TTraitStats Strength {}, FoodPull {}, CentrePull {};
        TEventCounts Events {}; // since the previous row
        double MeanGeneration = 0.0; // over the individuals, in slot order
        std::uint64_t MaxGeneration = 0;
    };

    // What a column's reader needs worked out.
    enum : unsigned {
        NeedsAverages = 1,
        NeedsExtremes = 2,
        NeedsStrength = 4,
        NeedsFoodPull = 8,
        NeedsCentrePull = 16,
        NeedsEvents = 32,
        NeedsGenerations = 64,
    };

private:
    // The places in the catalogue of the trait statistics and of the mean generation: the only
    // reals.
    static constexpr std::uint32_t RealPlaces = (0x3fu << 9) | (1u << 21);
    static constexpr std::uint32_t SteadyPlaces = RealPlaces | (1u << 22);
    static_assert((RealPlaces & ~SteadyPlaces) == 0, "every real is steady");

    void AllTraitStats(const Flitters::TWorld& world);
    void ReadTraits(const Flitters::TWorld& world);

    std::vector<std::string> Columns;
    std::vector<std::uint8_t> Reads; // the columns' places in the catalogue
    unsigned Needs = 0;
    TEventCounts Events;
    // The trait statistics change only when an offspring is born: they are kept with the traits
    // they were worked out from, and worked out again when any of those changed.
    std::vector<double> SeenTraits;
    TTraitStats Strength, FoodPull, CentrePull;
    double MeanGeneration = 0.0;
    std::uint64_t MaxGeneration = 0;
    // Whether the steps since the last row were all of its world and reported by Stepped, and
    // whether one of them had a birth. Without one the statistics above are still the world's;
    // with one they are worked out again without comparing the traits first. A row taken with
    // no step since the last one, or of another world, compares.
    bool Chained = false;
    bool Born = false;
    const Flitters::TWorld* SeenWorld = nullptr;
    std::uint64_t SeenElapsed = 0;
    std::size_t SeenCount = 0;
    std::uint64_t StepsSince = 0;
};

} // namespace Engine
