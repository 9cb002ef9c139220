/*
 * Computes the runs of a sweep on demand instead of storing them: a run's number, read as digits
 * over the value lists, gives its parameters. The constructor checks the configuration, indexing
 * yields a TRun, and that TRun then supplies both the keys of its rows and the settings of its
 * starting world.
 */
#include "Plan.h"

namespace Engine {

namespace {

    // Passes its argument through so that the check runs inside the first member's initializer,
    // before any member is built or Shard.Count is divided by.
    const TRunConfig& Checked(const TRunConfig& config)
    {
        CheckConfig(config);
        return config;
    }

} // namespace

// ShardRuns reads Shard and TotalRuns, so they must stay declared before it. With 10 runs and
// shard 1 of 3 it is (10 - 1 - 1) / 3 + 1 = 3: runs 1, 4 and 7.
TPlan::TPlan(const TRunConfig& config)
    : FlitterCounts(Checked(config).FlitterCounts), FoodCounts(config.FoodCounts),
      FoodGains(config.FoodGains), WinPrizes(config.WinPrizes),
      LostPrizes(config.LostPrizes), Mutations(config.Mutations),
      HealthLosses(config.HealthLosses), OffspringHealths(config.OffspringHealths),
      FoodAmounts(config.FoodAmounts), Contests(config.Contests), KeyBits(config.Keyed()),
      Repeats(config.Runs), BaseSeed(config.Seed),
      Shard(config.Shard), TotalRuns(config.TotalRuns()),
      ShardRuns(TotalRuns > Shard.Index ? (TotalRuns - Shard.Index - 1) / Shard.Count + 1 : 0)
{
}

TRun TPlan::operator[](std::uint64_t k) const
{
    TRun run;
    run.Number = Shard.Index + k * Shard.Count;
    run.Seed = static_cast<std::uint32_t>(BaseSeed + run.Number);
    // Repeats vary fastest: with 3 repeats, runs 6 to 8 share parameter set 2.
    std::uint64_t rest = run.Number / Repeats;
    const auto pick = [&rest](const auto& values) {
        const auto& value = values[rest % values.size()];
        rest /= values.size();
        return value;
    };
    // Innermost list first, the reverse of the documented nesting; reordering these lines would
    // renumber the sweep. With 2 contests and 3 food amounts, a rest of 5 picks contest 1, leaves
    // 2, and picks food amount 2.
    run.Contest = pick(Contests);
    run.FoodAmount = pick(FoodAmounts);
    run.OffspringHealth = pick(OffspringHealths);
    run.HealthLoss = pick(HealthLosses);
    run.Mutation = pick(Mutations);
    run.LostPrize = pick(LostPrizes);
    run.WinPrize = pick(WinPrizes);
    run.FoodGain = pick(FoodGains);
    run.FoodCount = pick(FoodCounts);
    run.FlitterCount = pick(FlitterCounts);
    run.Keyed = KeyBits;
    return run;
}

TKeys KeysOf(const TRun& run)
{
    // Five fixed keys plus the seven optional ones below exactly fill the 12 slots, so a further
    // key needs a larger array.
    TKeys keys { { { { "run", static_cast<std::int64_t>(run.Number) }, { "seed", run.Seed },
                     { "food_gain", run.FoodGain }, { "win_prize", run.WinPrize },
                     { "lost_prize", run.LostPrize } } },
        5 };
    const auto add = [&](unsigned bit, TKey key) {
        if (run.Keyed & bit)
            keys.Items[keys.Count++] = key;
    };
    add(KeyedCounts, { "flitters", run.FlitterCount });
    add(KeyedCounts, { "food", run.FoodCount });
    add(KeyedMutation, { "mutation", 0, nullptr, true, run.Mutation });
    add(KeyedHealthLoss, { "health_loss", run.HealthLoss });
    add(KeyedOffspringHealth, { "offspring_health", run.OffspringHealth });
    add(KeyedFoodAmount, { "food_amount", run.FoodAmount });
    add(KeyedContest, { "contest", 0, Flitters::ContestRuleName(run.Contest) });
    return keys;
}

void SetKnobs(Flitters::TWorld& world, const TRun& run)
{
    world.Mutation = run.Mutation;
    world.HealthLoss = run.HealthLoss;
    world.OffspringHealth = run.OffspringHealth;
    world.FoodAmount = run.FoodAmount;
    world.ContestRule = run.Contest;
}

Flitters::TWorld MakeWorld(const TRunConfig& config, const TRun& run, Flitters::TStopPoll* stop)
{
    if (config.Loaded) {
        // A copy, because the loaded world is const and shared by the runs. The run's counts are
        // not used here.
        Flitters::TWorld world = config.Loaded->World;
        if (config.Reseed)
            world.Random.Seed(run.Seed);
        world.FoodGain = run.FoodGain;
        world.WinPrize = run.WinPrize;
        world.LostPrize = run.LostPrize;
        SetKnobs(world, run);
        return world;
    }
    Flitters::TWorld world(
        static_cast<std::size_t>(run.FlitterCount), static_cast<std::size_t>(run.FoodCount));
    // The seed, the garden and the parameters must be in place before InitPopulation fills the
    // world.
    world.Random.Seed(run.Seed);
    world.FieldWidth = config.Width;
    world.FieldHeight = config.Height;
    world.FoodGain = run.FoodGain;
    world.WinPrize = run.WinPrize;
    world.LostPrize = run.LostPrize;
    SetKnobs(world, run);
    Flitters::InitPopulation(world, Flitters::TIndexKind::Automatic, stop);
    return world;
}

} // namespace Engine
