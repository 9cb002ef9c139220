#include "Observation.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace Engine {

namespace {

    using TReading = TObservation::TReading;

    struct TColumn {
        TColumnInfo Info;
        TObservation::TRead Read;
        unsigned Needs;
    };

    constexpr unsigned Averages = TObservation::NeedsAverages;
    constexpr unsigned Extremes = TObservation::NeedsExtremes;
    constexpr unsigned Events = TObservation::NeedsEvents;

    template <typename T> TValue Whole(T v)
    {
        return static_cast<std::int64_t>(v);
    }

    // Every column a row can report.
    constexpr TColumn Known[] = {
        { { "step", "steps run since set-up (0 for the row after set-up)" },
            [](const TReading& r) { return Whole(r.Step); }, 0 },
        { { "step_count", "the model's step counter (it wraps to 1 after 30001)" },
            [](const TReading& r) { return Whole(r.World.StepCount); }, 0 },
        { { "avg_age", "average age of the flitters, rounded" },
            [](const TReading& r) { return Whole(r.Age); }, Averages },
        { { "avg_health", "average health of the flitters, rounded" },
            [](const TReading& r) { return Whole(r.Health); }, Averages },
        { { "life_level", "avg_age + avg_health" },
            [](const TReading& r) { return Whole(std::int64_t { r.Age } + r.Health); }, Averages },
        { { "min_health", "lowest health of a flitter" },
            [](const TReading& r) { return Whole(r.MinHealth); }, Extremes },
        { { "max_health", "highest health of a flitter" },
            [](const TReading& r) { return Whole(r.MaxHealth); }, Extremes },
        { { "min_age", "lowest age of a flitter" },
            [](const TReading& r) { return Whole(r.MinAge); }, Extremes },
        { { "max_age", "highest age of a flitter" },
            [](const TReading& r) { return Whole(r.MaxAge); }, Extremes },
        { { "mean_strength", "mean strength of the flitters" },
            [](const TReading& r) -> TValue { return r.Strength.Mean; },
            TObservation::NeedsStrength },
        { { "sd_strength", "population standard deviation of the flitters' strength" },
            [](const TReading& r) -> TValue { return r.Strength.Sd; },
            TObservation::NeedsStrength },
        { { "mean_food_pull", "mean food pull of the flitters" },
            [](const TReading& r) -> TValue { return r.FoodPull.Mean; },
            TObservation::NeedsFoodPull },
        { { "sd_food_pull", "population standard deviation of the flitters' food pull" },
            [](const TReading& r) -> TValue { return r.FoodPull.Sd; },
            TObservation::NeedsFoodPull },
        { { "mean_centre_pull", "mean centre pull of the flitters" },
            [](const TReading& r) -> TValue { return r.CentrePull.Mean; },
            TObservation::NeedsCentrePull },
        { { "sd_centre_pull", "population standard deviation of the flitters' centre pull" },
            [](const TReading& r) -> TValue { return r.CentrePull.Sd; },
            TObservation::NeedsCentrePull },
        { { "food_centre_x", "column of the food centre the last step worked out (0 at step 0)" },
            [](const TReading& r) { return Whole(r.World.FoodCentre.X); }, 0 },
        { { "food_centre_y", "row of the food centre the last step worked out (0 at step 0)" },
            [](const TReading& r) { return Whole(r.World.FoodCentre.Y); }, 0 },
        { { "births", "flitters replaced by an offspring" },
            [](const TReading& r) { return Whole(r.Events.Births); }, Events },
        { { "meals", "feeding stages at which the nearest food item touched the flitter" },
            [](const TReading& r) { return Whole(r.Events.Meals); }, Events },
        { { "contests", "contest stages at which the nearest neighbour touched the flitter" },
            [](const TReading& r) { return Whole(r.Events.Contests); }, Events },
        { { "regrown", "food items grown again on a new cell" },
            [](const TReading& r) { return Whole(r.Events.Regrown); }, Events },
    };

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

bool TObservation::CountsEvents(const std::string& name)
{
    const TColumn* column = Find(name);
    return column && (column->Needs & NeedsEvents);
}

TObservation::TObservation(const std::vector<std::string>& columns) : Columns(columns)
{
    for (const std::string& name : Columns) {
        const TColumn* column = Find(name);
        if (!column)
            throw std::invalid_argument("no column is called \"" + name + "\"");
        Reads.push_back(column->Read);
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
    values.clear();
    for (const TRead read : Reads)
        values.push_back(read(reading));
}

} // namespace Engine
