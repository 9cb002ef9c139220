#include "StartWorld.h"

#include "Flitters.h"
#include "StopSignals.h"
#include "WorldFile.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace Sim {

static_assert(Engine::MaxCount == Store::MaxSlots, "a saved world holds every count a run takes");

void LoadStartWorld(TOptions& options)
{
    if (!options.Load)
        return;
    std::shared_ptr<Store::TSavedWorld> saved;
    // A stop signal ends a long load between two pieces of the file.
    const auto stop = [] {
        if (const int signal = StopSignal().load())
            throw TLoadStopped { signal };
    };
    try {
        saved = std::make_shared<Store::TSavedWorld>(Store::LoadWorld(*options.Load, stop));
    } catch (const Store::TWorldMemoryError& e) {
        throw TLoadFailed(e.what());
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
    // workers' worlds are checked against them, not against the defaults. The loader takes no
    // more than a run may have.
    run.FlitterCounts = { static_cast<std::int32_t>(w.Population.size()) };
    run.FoodCounts = { static_cast<std::int32_t>(w.Food.size()) };
    // A parameter the command line does not give goes on from the world, within the range the
    // option would take; only a hand-made file holds one beyond it.
    const struct {
        bool Given;
        std::int32_t Value;
        std::vector<std::int32_t>& Values;
        Flitters::TRange Range;
        const char* What;
        const char* Option;
    } parameters[] = {
        { options.FoodGainGiven, w.FoodGain, run.FoodGains, Flitters::FoodGainRange, "food gain",
            "--food-gain" },
        { options.WinPrizeGiven, w.WinPrize, run.WinPrizes, Flitters::PrizeRange, "win prize",
            "--win-prize" },
        { options.LostPrizeGiven, w.LostPrize, run.LostPrizes, Flitters::PrizeRange, "lost prize",
            "--lost-prize" },
    };
    for (const auto& p : parameters) {
        if (p.Given)
            continue;
        if (!p.Range.Holds(p.Value))
            throw TUsageError("\"" + *options.Load + "\" holds a " + p.What + " of "
                + std::to_string(p.Value) + ", beyond " + std::to_string(p.Range.Low) + " to "
                + std::to_string(p.Range.High) + "; " + p.Option + " may give another");
        p.Values = { p.Value };
    }
    run.Reseed = options.SeedGiven;
    run.Loaded = std::move(saved);
}

} // namespace Sim
