#include "RunConfig.h"

#include "Flitters.h"

#include <string>

namespace Engine {

namespace {

    // a * b, or more than MaxRuns.
    std::uint64_t CappedProduct(std::uint64_t a, std::uint64_t b)
    {
        return (a != 0 && b > (MaxRuns + 1) / a) ? MaxRuns + 1 : a * b;
    }

} // namespace

std::uint64_t TRunConfig::TotalRuns() const
{
    std::uint64_t n = CappedProduct(FoodGains.size(), WinPrizes.size());
    n = CappedProduct(n, LostPrizes.size());
    return CappedProduct(n, Runs);
}

void CheckConfig(const TRunConfig& config)
{
    const auto fail
        = [](const std::string& why) { throw TConfigError("run configuration: " + why); };
    if (config.Every < 1)
        fail("Every must be at least 1");
    if (config.FoodGains.empty() || config.WinPrizes.empty() || config.LostPrizes.empty())
        fail("every parameter needs at least one value");
    if (config.Runs < 1)
        fail("Runs must be at least 1");
    if (config.TotalRuns() > MaxRuns)
        fail("a sweep may have at most " + std::to_string(MaxRuns) + " runs");
    if (config.Shard.Count < 1 || config.Shard.Index >= config.Shard.Count)
        fail("Shard needs 0 <= Index < Count");
    const std::int64_t needed
        = Flitters::MinFieldCells(Flitters::DefaultFlitterCount, Flitters::DefaultFoodCount);
    if (config.Width < 1 || config.Height < 1 || std::int64_t { config.Width } * config.Height < needed)
        fail("the garden needs at least " + std::to_string(needed) + " cells");
}

} // namespace Engine
