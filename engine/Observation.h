// What a model row reports of a world after set-up or a step: a list of named columns, each
// read off the world (and, for counts over several steps, off the steps since the last row).
#pragma once

#include "Flitters.h"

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
    void Start(const Flitters::TWorld&) { Events = {}; }
    void Stepped(const Flitters::TWorld& world)
    {
        if (Needs & NeedsEvents)
            Events.Add(world.Tally);
    }

    // The columns' values, in column order, for the world as it is after `step` steps; starts
    // the counts of the next row.
    void Take(const Flitters::TWorld& world, std::uint64_t step, std::vector<TValue>& values);

    // What a row's columns are read from (by the column readers beside the catalogue): the
    // world, its step, and what is worked out of it once for all columns of the row, and only
    // when a column needs it.
    struct TReading {
        const Flitters::TWorld& World;
        std::uint64_t Step;
        std::int32_t Age = 0; // AverageAge and AverageHealth
        std::int32_t Health = 0;
        std::int32_t MinHealth = 0, MaxHealth = 0, MinAge = 0, MaxAge = 0;
        TTraitStats Strength {}, FoodPull {}, CentrePull {};
        TEventCounts Events {}; // since the previous row
    };

    // What a column's reader needs worked out.
    enum : unsigned {
        NeedsAverages = 1,
        NeedsExtremes = 2,
        NeedsStrength = 4,
        NeedsFoodPull = 8,
        NeedsCentrePull = 16,
        NeedsEvents = 32,
    };

private:
    void ReadTraits(const Flitters::TWorld& world, TReading& reading);

    std::vector<std::string> Columns;
    std::vector<std::uint8_t> Reads; // the columns' places in the catalogue
    unsigned Needs = 0;
    TEventCounts Events;
    // The trait statistics change only when an offspring is born: they are kept with the traits
    // they were worked out from, and worked out again when any of those changed.
    std::vector<double> SeenTraits;
    TTraitStats Strength, FoodPull, CentrePull;
};

} // namespace Engine
