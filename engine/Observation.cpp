#include "Observation.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string_view>

namespace Engine {

namespace {

    // Every column a row can report, in the order Take reads them.
    constexpr std::string_view Known[]
        = { "step", "step_count", "avg_age", "avg_health", "life_level" };
    constexpr std::size_t KnownCount = std::size(Known);

    std::size_t Find(std::string_view name)
    {
        return static_cast<std::size_t>(
            std::find(std::begin(Known), std::end(Known), name) - Known);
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
    return Find(name) < KnownCount;
}

TObservation::TObservation(const std::vector<std::string>& columns) : Columns(columns)
{
    for (const std::string& name : Columns) {
        const std::size_t at = Find(name);
        if (at == KnownCount)
            throw std::invalid_argument("no column is called \"" + name + "\"");
        Index.push_back(at);
    }
}

void TObservation::Take(
    const Flitters::TWorld& world, std::uint64_t step, std::vector<TValue>& values)
{
    // The quantities are read together and the columns picked from them: a row is taken after
    // every step, and a call per column would cost more than reading them all. (A quantity
    // dearer to read would be read only when a column asks for it.)
    const Flitters::TAverages averages = Flitters::Averages(world);
    const std::int64_t age = averages.Age, health = averages.Health;
    const std::int64_t quantities[KnownCount]
        = { static_cast<std::int64_t>(step), world.StepCount, age, health, age + health };
    values.clear();
    for (const std::size_t at : Index)
        values.emplace_back(quantities[at]);
}

} // namespace Engine
