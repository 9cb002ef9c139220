/*
 * Copies a world's figures into a history row, taking events from the tally at each call and the
 * rest from members that are recomputed only when needed.
 */
#include "HistorySampler.h"

#include <cmath>
#include <limits>

namespace Engine {

void THistorySampler::Read(const Flitters::TWorld& world, THistoryRow& row)
{
    // A world numbered at this step (one loaded without its lineage) has generations from now.
    const bool numbered = std::isnan(MeanGeneration) && !world.Individuals.empty();
    // Known is false before the first reading and after Reset, when the members hold nothing of
    // this world.
    if (!Known || world.Tally.Births > 0 || numbered) {
        const TAllTraitStats all = TraitStatsOfAll(world);
        Strength = all.Strength;
        FoodPull = all.FoodPull;
        CentrePull = all.CentrePull;
        if (world.Individuals.empty()) {
            // This NaN also makes the numbered test above walk the world again once it has
            // individuals.
            MeanGeneration = std::numeric_limits<double>::quiet_NaN();
        } else {
            // Generations needs somewhere to put the highest; only the mean is kept.
            std::uint64_t highest = 0;
            Generations(world.Individuals, MeanGeneration, highest);
        }
        Known = true;
    }
    using C = THistoryColumn;
    row[Place(C::MeanStrength)] = Strength.Mean;
    row[Place(C::SdStrength)] = Strength.Sd;
    row[Place(C::MeanFoodPull)] = FoodPull.Mean;
    row[Place(C::SdFoodPull)] = FoodPull.Sd;
    row[Place(C::MeanCentrePull)] = CentrePull.Mean;
    row[Place(C::SdCentrePull)] = CentrePull.Sd;
    row[Place(C::Births)] = world.Tally.Births;
    row[Place(C::Meals)] = world.Tally.Meals;
    row[Place(C::Contests)] = world.Tally.Contests;
    row[Place(C::MeanGeneration)] = MeanGeneration;
}

} // namespace Engine
