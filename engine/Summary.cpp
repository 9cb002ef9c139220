/*
 * Accumulates life levels and births while a run goes on and appends them, as mean, maximum and
 * total, to the end-of-run columns.
 */
#include "Summary.h"

#include <algorithm>

namespace Engine {

const std::vector<std::string>& TSummary::DefaultColumns()
{
    static const std::vector<std::string> columns { "avg_age", "avg_health", "life_level" };
    return columns;
}

TSummary::TSummary(const std::vector<std::string>& columns) : End(columns) { }

std::vector<std::string> TSummary::Names() const
{
    std::vector<std::string> names = End.Names();
    names.insert(names.end(), { "mean_life_level", "max_life_level", "births" });
    return names;
}

void TSummary::ObserveLifeLevel(const Flitters::TWorld& world)
{
    const std::int64_t level = Flitters::LifeLevel(Flitters::Averages(world));
    // The first level replaces the initial 0, so levels that were all negative would still give
    // their true maximum.
    MaxLifeLevel = Levels ? std::max(MaxLifeLevel, level) : level;
    LifeLevelSum += level;
    ++Levels;
}

void TSummary::Start(const Flitters::TWorld& world)
{
    End.Start(world);
    ObserveLifeLevel(world);
}

void TSummary::Stepped(const Flitters::TWorld& world)
{
    End.Stepped(world);
    ObserveLifeLevel(world);
    // The tally is added at every call, so each step must be reported exactly once.
    Births += world.Tally.Births;
}

void TSummary::Take(const Flitters::TWorld& world, std::uint64_t step, std::vector<TValue>& values)
{
    End.Take(world, step, values);
    // At least one level must have been observed before this division; levels 3, 5 and 4 give 12 /
    // 3 = 4.0.
    values.push_back(static_cast<double>(LifeLevelSum) / static_cast<double>(Levels));
    values.push_back(MaxLifeLevel);
    values.push_back(static_cast<std::int64_t>(Births));
}

} // namespace Engine
