#include "Plan.h"

namespace Engine {

namespace {

    const TRunConfig& Checked(const TRunConfig& config)
    {
        CheckConfig(config);
        return config;
    }

} // namespace

TPlan::TPlan(const TRunConfig& config)
    : FlitterCounts(Checked(config).FlitterCounts), FoodCounts(config.FoodCounts),
      FoodGains(config.FoodGains), WinPrizes(config.WinPrizes),
      LostPrizes(config.LostPrizes), Repeats(config.Runs), BaseSeed(config.Seed),
      Shard(config.Shard), TotalRuns(config.TotalRuns()),
      ShardRuns(TotalRuns > Shard.Index ? (TotalRuns - Shard.Index - 1) / Shard.Count + 1 : 0)
{
}

TRun TPlan::operator[](std::uint64_t k) const
{
    TRun run;
    run.Number = Shard.Index + k * Shard.Count;
    run.Seed = static_cast<std::uint32_t>(BaseSeed + run.Number);
    std::uint64_t rest = run.Number / Repeats;
    run.LostPrize = LostPrizes[rest % LostPrizes.size()];
    rest /= LostPrizes.size();
    run.WinPrize = WinPrizes[rest % WinPrizes.size()];
    rest /= WinPrizes.size();
    run.FoodGain = FoodGains[rest % FoodGains.size()];
    rest /= FoodGains.size();
    run.FoodCount = FoodCounts[rest % FoodCounts.size()];
    run.FlitterCount = FlitterCounts[rest / FoodCounts.size()];
    run.CountsKeyed = FlitterCounts.size() > 1 || FoodCounts.size() > 1;
    return run;
}

TKeys KeysOf(const TRun& run)
{
    return { { { { "run", static_cast<std::int64_t>(run.Number) }, { "seed", run.Seed },
                 { "food_gain", run.FoodGain }, { "win_prize", run.WinPrize },
                 { "lost_prize", run.LostPrize }, { "flitters", run.FlitterCount },
                 { "food", run.FoodCount } } },
        run.CountsKeyed ? 7u : 5u };
}

Flitters::TWorld MakeWorld(const TRunConfig& config, const TRun& run, Flitters::TStopPoll* stop)
{
    if (config.Loaded) {
        Flitters::TWorld world = config.Loaded->World;
        if (config.Reseed)
            world.Random.Seed(run.Seed);
        world.FoodGain = run.FoodGain;
        world.WinPrize = run.WinPrize;
        world.LostPrize = run.LostPrize;
        return world;
    }
    Flitters::TWorld world(
        static_cast<std::size_t>(run.FlitterCount), static_cast<std::size_t>(run.FoodCount));
    world.Random.Seed(run.Seed);
    world.FieldWidth = config.Width;
    world.FieldHeight = config.Height;
    world.FoodGain = run.FoodGain;
    world.WinPrize = run.WinPrize;
    world.LostPrize = run.LostPrize;
    Flitters::InitPopulation(world, Flitters::TIndexKind::Automatic, stop);
    return world;
}

} // namespace Engine
