#include "Observation.h"

#include <stdexcept>
#include <string_view>

namespace Engine {

namespace {

    struct TColumn {
        std::string_view Name;
        TObservation::TRead Read;
    };

    // Every column a row can report.
    constexpr TColumn Known[] = {
        { "step",
            [](const TObservation::TReading& r) -> TValue {
                return static_cast<std::int64_t>(r.Step);
            } },
        { "step_count",
            [](const TObservation::TReading& r) -> TValue { return r.World.StepCount; } },
        { "avg_age", [](const TObservation::TReading& r) -> TValue { return r.Age; } },
        { "avg_health", [](const TObservation::TReading& r) -> TValue { return r.Health; } },
        { "life_level",
            [](const TObservation::TReading& r) -> TValue {
                return std::int64_t { r.Age } + r.Health;
            } },
    };

    const TColumn* Find(std::string_view name)
    {
        for (const TColumn& column : Known)
            if (column.Name == name)
                return &column;
        return nullptr;
    }

} // namespace

const std::vector<std::string>& TObservation::DefaultColumns()
{
    static const std::vector<std::string> columns { "step", "step_count", "avg_age", "avg_health",
        "life_level" };
    return columns;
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
        Reads.push_back(column->Read);
    }
}

void TObservation::Take(
    const Flitters::TWorld& world, std::uint64_t step, std::vector<TValue>& values)
{
    const TReading reading { world, step, Flitters::AverageAge(world),
        Flitters::AverageHealth(world) };
    values.clear();
    for (const TRead read : Reads)
        values.push_back(read(reading));
}

} // namespace Engine
