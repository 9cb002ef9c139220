#include "Observation.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace Engine {

namespace {

    using TReading = TObservation::TReading;

    // The columns, in the order of the catalogue.
    enum class TId : std::uint8_t {
        Step,
        StepCount,
        AvgAge,
        AvgHealth,
        LifeLevel,
        MinHealth,
        MaxHealth,
        MinAge,
        MaxAge,
        MeanStrength,
        SdStrength,
        MeanFoodPull,
        SdFoodPull,
        MeanCentrePull,
        SdCentrePull,
        FoodCentreX,
        FoodCentreY,
        Births,
        Meals,
        Contests,
        Regrown,
    };

    struct TColumn {
        TColumnInfo Info;
        TId Id;
        unsigned Needs;
    };

    constexpr unsigned Averages = TObservation::NeedsAverages;
    constexpr unsigned Extremes = TObservation::NeedsExtremes;
    constexpr unsigned Strength = TObservation::NeedsStrength;
    constexpr unsigned FoodPull = TObservation::NeedsFoodPull;
    constexpr unsigned CentrePull = TObservation::NeedsCentrePull;
    constexpr unsigned Events = TObservation::NeedsEvents;

    // Every column a row can report.
    constexpr TColumn Known[] = {
        { { "step", "steps run since set-up (0 for the row after set-up)" }, TId::Step, 0 },
        { { "step_count", "the model's step counter (it wraps to 1 after 30001)" }, TId::StepCount,
            0 },
        { { "avg_age", "average age of the flitters, rounded" }, TId::AvgAge, Averages },
        { { "avg_health", "average health of the flitters, rounded" }, TId::AvgHealth, Averages },
        { { "life_level", "avg_age + avg_health" }, TId::LifeLevel, Averages },
        { { "min_health", "lowest health of a flitter" }, TId::MinHealth, Extremes },
        { { "max_health", "highest health of a flitter" }, TId::MaxHealth, Extremes },
        { { "min_age", "lowest age of a flitter" }, TId::MinAge, Extremes },
        { { "max_age", "highest age of a flitter" }, TId::MaxAge, Extremes },
        { { "mean_strength", "mean strength of the flitters" }, TId::MeanStrength, Strength },
        { { "sd_strength", "population standard deviation of the flitters' strength" },
            TId::SdStrength, Strength },
        { { "mean_food_pull", "mean food pull of the flitters" }, TId::MeanFoodPull, FoodPull },
        { { "sd_food_pull", "population standard deviation of the flitters' food pull" },
            TId::SdFoodPull, FoodPull },
        { { "mean_centre_pull", "mean centre pull of the flitters" }, TId::MeanCentrePull,
            CentrePull },
        { { "sd_centre_pull", "population standard deviation of the flitters' centre pull" },
            TId::SdCentrePull, CentrePull },
        { { "food_centre_x", "column of the food centre the last step worked out (0 at step 0)" },
            TId::FoodCentreX, 0 },
        { { "food_centre_y", "row of the food centre the last step worked out (0 at step 0)" },
            TId::FoodCentreY, 0 },
        { { "births", "flitters replaced by an offspring" }, TId::Births, Events },
        { { "meals", "feeding stages at which the nearest food item touched the flitter" },
            TId::Meals, Events },
        { { "contests", "contest stages at which the nearest neighbour touched the flitter" },
            TId::Contests, Events },
        { { "regrown", "food items grown again on a new cell" }, TId::Regrown, Events },
    };

    constexpr bool InIdOrder()
    {
        for (std::size_t i = 0; i < std::size(Known); ++i)
            if (static_cast<std::size_t>(Known[i].Id) != i)
                return false;
        return true;
    }
    static_assert(InIdOrder(), "a column's place in the catalogue is its id");

    template <typename T> TValue Whole(T v)
    {
        return static_cast<std::int64_t>(v);
    }

    TValue Read(TId id, const TReading& r)
    {
        switch (id) {
        case TId::Step:
            return Whole(r.Step);
        case TId::StepCount:
            return Whole(r.World.StepCount);
        case TId::AvgAge:
            return Whole(r.Age);
        case TId::AvgHealth:
            return Whole(r.Health);
        case TId::LifeLevel:
            return Whole(std::int64_t { r.Age } + r.Health);
        case TId::MinHealth:
            return Whole(r.MinHealth);
        case TId::MaxHealth:
            return Whole(r.MaxHealth);
        case TId::MinAge:
            return Whole(r.MinAge);
        case TId::MaxAge:
            return Whole(r.MaxAge);
        case TId::MeanStrength:
            return r.Strength.Mean;
        case TId::SdStrength:
            return r.Strength.Sd;
        case TId::MeanFoodPull:
            return r.FoodPull.Mean;
        case TId::SdFoodPull:
            return r.FoodPull.Sd;
        case TId::MeanCentrePull:
            return r.CentrePull.Mean;
        case TId::SdCentrePull:
            return r.CentrePull.Sd;
        case TId::FoodCentreX:
            return Whole(r.World.FoodCentre.X);
        case TId::FoodCentreY:
            return Whole(r.World.FoodCentre.Y);
        case TId::Births:
            return Whole(r.Events.Births);
        case TId::Meals:
            return Whole(r.Events.Meals);
        case TId::Contests:
            return Whole(r.Events.Contests);
        case TId::Regrown:
            return Whole(r.Events.Regrown);
        }
        return Whole(0);
    }

    const TColumn* Find(std::string_view name)
    {
        for (const TColumn& column : Known)
            if (column.Info.Name == name)
                return &column;
        return nullptr;
    }

    // 2^-k scales every value of a population of n so that a sum of n of them, or of n squares
    // of differences of two of them, stays finite.
    int SumScale(std::size_t n)
    {
        return std::bit_width(n) + 1;
    }
    int SquareScale(std::size_t n)
    {
        return (std::numeric_limits<double>::max_exponent + 2 + std::bit_width(n)) / 2 + 1;
    }

    // The same bits: a trait that only changed the sign of a zero changes the text too.
    bool Same(double a, double b)
    {
        return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
    }

} // namespace

TTraitStats TraitStats(const Flitters::TWorld& world, double Flitters::TFlitter::*trait)
{
    const auto& population = world.Population;
    const std::size_t n = population.size();
    if (n == 0)
        return {};
    const double count = static_cast<double>(n);
    TTraitStats stats;
    double sum = 0.0;
    for (const auto& f : population)
        sum += f.*trait;
    stats.Mean = sum / count;
    if (!std::isfinite(stats.Mean)) {
        // The sum passed the largest double: the same sum over the traits scaled down by a
        // power of two, which is exact, and the mean scaled back up.
        const int k = SumScale(n);
        sum = 0.0;
        for (const auto& f : population)
            sum += std::ldexp(f.*trait, -k);
        stats.Mean = std::ldexp(sum / count, k);
    }
    double squares = 0.0;
    for (const auto& f : population) {
        const double d = f.*trait - stats.Mean;
        squares += d * d;
    }
    if (std::isfinite(squares)) {
        stats.Sd = std::sqrt(squares / count);
        return stats;
    }
    // The same for the squared deviations, scaled down far enough for their squares.
    const int k = SquareScale(n);
    const double mean = std::ldexp(stats.Mean, -k);
    squares = 0.0;
    for (const auto& f : population) {
        const double d = std::ldexp(f.*trait, -k) - mean;
        squares += d * d;
    }
    stats.Sd = std::ldexp(std::sqrt(squares / count), k);
    return stats;
}

const std::vector<std::string>& TObservation::DefaultColumns()
{
    static const std::vector<std::string> columns { "step", "step_count", "avg_age", "avg_health",
        "life_level" };
    return columns;
}

std::span<const TColumnInfo> TObservation::Catalogue()
{
    static const std::vector<TColumnInfo> catalogue = [] {
        std::vector<TColumnInfo> infos;
        for (const TColumn& column : Known)
            infos.push_back(column.Info);
        return infos;
    }();
    return catalogue;
}

bool TObservation::Knows(const std::string& name)
{
    return Find(name) != nullptr;
}

TObservation::TObservation(const std::vector<std::string>& columns) : Columns(columns)
{
    for (const std::string& name : Columns) {
        const TColumn* column = Find(name);
        if (!column)
            throw std::invalid_argument("no column is called \"" + name + "\"");
        Reads.push_back(static_cast<std::uint8_t>(column->Id));
        Needs |= column->Needs;
    }
}

void TObservation::ReadTraits(const Flitters::TWorld& world, TReading& reading)
{
    using Flitters::TFlitter;
    const auto& population = world.Population;
    bool same = SeenTraits.size() == 3 * population.size() && !SeenTraits.empty();
    for (std::size_t i = 0; same && i < population.size(); ++i) {
        const TFlitter& f = population[i];
        same = Same(SeenTraits[3 * i], f.Strength) && Same(SeenTraits[3 * i + 1], f.FoodPull)
            && Same(SeenTraits[3 * i + 2], f.CentrePull);
    }
    if (!same) {
        SeenTraits.resize(3 * population.size());
        for (std::size_t i = 0; i < population.size(); ++i) {
            const TFlitter& f = population[i];
            SeenTraits[3 * i] = f.Strength;
            SeenTraits[3 * i + 1] = f.FoodPull;
            SeenTraits[3 * i + 2] = f.CentrePull;
        }
        if (Needs & NeedsStrength)
            Strength = TraitStats(world, &TFlitter::Strength);
        if (Needs & NeedsFoodPull)
            FoodPull = TraitStats(world, &TFlitter::FoodPull);
        if (Needs & NeedsCentrePull)
            CentrePull = TraitStats(world, &TFlitter::CentrePull);
    }
    reading.Strength = Strength;
    reading.FoodPull = FoodPull;
    reading.CentrePull = CentrePull;
}

void TObservation::Take(
    const Flitters::TWorld& world, std::uint64_t step, std::vector<TValue>& values)
{
    TReading reading { world, step };
    if (Needs & NeedsAverages) {
        reading.Age = Flitters::AverageAge(world);
        reading.Health = Flitters::AverageHealth(world);
    }
    if ((Needs & NeedsExtremes) && !world.Population.empty()) {
        const auto& first = world.Population.front();
        reading.MinHealth = reading.MaxHealth = first.Health;
        reading.MinAge = reading.MaxAge = first.Age;
        for (const auto& f : world.Population) {
            reading.MinHealth = std::min(reading.MinHealth, f.Health);
            reading.MaxHealth = std::max(reading.MaxHealth, f.Health);
            reading.MinAge = std::min(reading.MinAge, f.Age);
            reading.MaxAge = std::max(reading.MaxAge, f.Age);
        }
    }
    if (Needs & (NeedsStrength | NeedsFoodPull | NeedsCentrePull))
        ReadTraits(world, reading);
    reading.Events = Events;
    Events = {};
    values.resize(Reads.size());
    for (std::size_t i = 0; i < Reads.size(); ++i)
        values[i] = Read(static_cast<TId>(Reads[i]), reading);
}

} // namespace Engine
