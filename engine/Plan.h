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
    bool CountsKeyed = false; // its keys include the counts (see TRunConfig::CountsKeyed)
    std::int32_t FoodGain = 0;
    std::int32_t WinPrize = 0;
    std::int32_t LostPrize = 0;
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
    std::uint64_t Repeats;
    std::uint32_t BaseSeed;
    TShard Shard;
    std::uint64_t TotalRuns;
    std::uint64_t ShardRuns;
};

// A run's keys, in the order its rows carry them: run, seed, food_gain, win_prize, lost_prize,
// then flitters and food when the run's CountsKeyed is set.
struct TKey {
    const char* Name;
    std::int64_t Value;
};
struct TKeys {
    std::array<TKey, 7> Items;
    std::size_t Count;
    const TKey* begin() const { return Items.data(); }
    const TKey* end() const { return Items.data() + Count; }
};
TKeys KeysOf(const TRun& run);

// The world a run starts from: garden, parameters and seed, then InitPopulation; or the loaded
// world with the run's parameters (and, with Reseed, its seed).
Flitters::TWorld MakeWorld(const TRunConfig& config, const TRun& run);

} // namespace Engine
