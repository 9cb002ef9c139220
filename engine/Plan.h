// The runs of a sweep: their numbers, seeds and parameters, and the world each starts from.
#pragma once

#include "Flitters.h"
#include "RunConfig.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Engine {

// One run of a sweep: its number in the whole sweep, its seed and its parameters.
struct TRun {
    std::uint64_t Number = 0;
    std::uint32_t Seed = 0;
    std::int32_t FlitterCount = Flitters::DefaultFlitterCount;
    std::int32_t FoodCount = Flitters::DefaultFoodCount;
    unsigned Keyed = 0; // what its keys include (TKeyed bits, see TRunConfig::Keyed)
    std::int32_t FoodGain = 0;
    std::int32_t WinPrize = 0;
    std::int32_t LostPrize = 0;
    double Mutation = Flitters::DefaultMutation;
    std::int32_t HealthLoss = Flitters::DefaultHealthLoss;
    std::int32_t OffspringHealth = Flitters::DefaultOffspringHealth;
    std::int32_t FoodAmount = Flitters::DefaultFoodAmount;
    Flitters::TContestRule Contest = Flitters::TContestRule::Symmetric;
};

// The runs of a sweep, or of one shard of it, in run order (see TRunConfig).
class TPlan {
public:
    // Throws TConfigError for a configuration CheckConfig refuses.
    explicit TPlan(const TRunConfig& config);
    std::uint64_t Count() const { return ShardRuns; }
    // The k-th run of the shard, 0 <= k < Count().
    TRun operator[](std::uint64_t k) const;
    // Rows carry the run's keys when the whole sweep has more than one run.
    bool Keyed() const { return TotalRuns > 1; }

private:
    std::vector<std::int32_t> FlitterCounts, FoodCounts, FoodGains, WinPrizes, LostPrizes;
    std::vector<double> Mutations;
    std::vector<std::int32_t> HealthLosses, OffspringHealths, FoodAmounts;
    std::vector<Flitters::TContestRule> Contests;
    unsigned KeyBits;
    std::uint64_t Repeats;
    std::uint32_t BaseSeed;
    TShard Shard;
    std::uint64_t TotalRuns;
    std::uint64_t ShardRuns;
};

// A run's keys, in the order its rows carry them: run, seed, food_gain, win_prize, lost_prize,
// then flitters and food, mutation, health_loss, offspring_health, food_amount and contest, each
// when the run's Keyed says so. A key is a whole number, a real (Word null, Real set) or a word.
struct TKey {
    const char* Name;
    std::int64_t Value;
    const char* Word = nullptr;
    bool IsReal = false;
    double Real = 0.0;
};
struct TKeys {
    std::array<TKey, 12> Items;
    std::size_t Count;
    const TKey* begin() const { return Items.data(); }
    const TKey* end() const { return Items.data() + Count; }
};
TKeys KeysOf(const TRun& run);

// The run's knobs, written into a world.
void SetKnobs(Flitters::TWorld& world, const TRun& run);

// The world a run starts from: garden, parameters, knobs and seed, then InitPopulation; or the
// loaded world with the run's parameters and knobs (and, with Reseed, its seed). A caller that
// keeps a loaded world's own knobs gives them as the sweep's. The set-up asks stop, if any,
// while it draws cells for free ones (Flitters::TStopPoll) and raises Flitters::TStopped when
// it says so.
Flitters::TWorld MakeWorld(
    const TRunConfig& config, const TRun& run, Flitters::TStopPoll* stop = nullptr);

} // namespace Engine
