// What a run's summary row reports: columns of the world at the end of the run, then the mean
// and the largest life level over the levels after set-up and after every step, and the
// births (flitters replaced by an offspring) over the run.
#pragma once

#include "Observation.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Engine {

class TSummary {
public:
    // avg_age,avg_health,life_level: the end-of-run columns when none are chosen.
    static const std::vector<std::string>& DefaultColumns();

    // The end-of-run columns, as TObservation takes them.
    explicit TSummary(const std::vector<std::string>& columns = DefaultColumns());

    // The end-of-run columns, then mean_life_level,max_life_level,births.
    std::vector<std::string> Names() const;

    // After set-up, and after each step.
    void Start(const Flitters::TWorld& world);
    void Stepped(const Flitters::TWorld& world);

    // The row's values, in the order of Names(), for the world after its last step.
    void Take(const Flitters::TWorld& world, std::uint64_t step, std::vector<TValue>& values);

private:
    void ObserveLifeLevel(const Flitters::TWorld& world);

    TObservation End;
    std::int64_t MaxLifeLevel = 0;
    __int128 LifeLevelSum = 0; // a level is below 2^33; levels are far fewer than 2^64
    std::uint64_t Levels = 0;
    std::uint64_t Births = 0;
};

} // namespace Engine
