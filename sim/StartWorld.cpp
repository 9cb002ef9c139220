#include "StartWorld.h"

#include "Flitters.h"
#include "WorldFile.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <string>

namespace Sim {

void LoadStartWorld(TOptions& options)
{
    if (!options.Load)
        return;
    std::shared_ptr<Store::TSavedWorld> saved;
    try {
        saved = std::make_shared<Store::TSavedWorld>(Store::LoadWorld(*options.Load));
    } catch (const Store::TWorldFileError& e) {
        throw TUsageError(e.what());
    }
    Engine::TRunConfig& run = options.Run;
    const Flitters::TWorld& w = saved->World;
    if (run.Steps
        > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) - saved->Step)
        throw TUsageError("--steps " + std::to_string(run.Steps) + " from the step "
            + std::to_string(saved->Step) + " of \"" + *options.Load
            + "\" would pass the largest step, 9223372036854775807");
    run.Width = w.FieldWidth;
    run.Height = w.FieldHeight;
    // Every run goes on with the saved world's counts: the garden and the memory of the
    // workers' worlds are checked against them, not against the defaults. Counts past the
    // runner's own range, which only a hand-made file holds, are checked as the largest it
    // takes; the garden, which the loader found to hold them, then holds those too.
    const auto counted = [](std::size_t n) {
        return static_cast<std::int32_t>(std::min<std::size_t>(n, Engine::MaxCount));
    };
    run.FlitterCounts = { counted(w.Population.size()) };
    run.FoodCounts = { counted(w.Food.size()) };
    if (!options.FoodGainGiven)
        run.FoodGains = { w.FoodGain };
    if (!options.WinPrizeGiven)
        run.WinPrizes = { w.WinPrize };
    if (!options.LostPrizeGiven)
        run.LostPrizes = { w.LostPrize };
    // Knobs not given are the world's own: a knob given forks the saved run.
    if (!options.MutationGiven)
        run.Mutations = { w.Mutation };
    if (!options.HealthLossGiven)
        run.HealthLosses = { w.HealthLoss };
    if (!options.OffspringHealthGiven)
        run.OffspringHealths = { w.OffspringHealth };
    if (!options.FoodAmountGiven)
        run.FoodAmounts = { w.FoodAmount };
    if (!options.ContestGiven)
        run.Contests = { w.ContestRule };
    run.Reseed = options.SeedGiven;
    run.Loaded = std::move(saved);
}

} // namespace Sim
