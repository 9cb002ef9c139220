/*
 * Sizes a sweep, decides whether its settings can be run, and names the files of its runs.
 * CheckConfig is the gate: TPlan calls it before using a configuration, and it relies on the
 * capped run count and the largest counts computed here. Its checks run in order and stop at the
 * first fault by throwing, so later ones can build on what earlier ones have established.
 */
#include "RunConfig.h"

#include "Columns.h"
#include "Flitters.h"

#include <limits>
#include <algorithm>
#include <string>

namespace Engine {

namespace {

    // a * b, or more than MaxRuns.
    std::uint64_t CappedProduct(std::uint64_t a, std::uint64_t b)
    {
        // Divides instead of multiplying first, so the product cannot wrap round 64 bits. For 3
        // and 400000000 the limit is 1000000001 / 3 = 333333333, so the result is MaxRuns + 1. A
        // zero factor still gives 0.
        return (a != 0 && b > (MaxRuns + 1) / a) ? MaxRuns + 1 : a * b;
    }

} // namespace

// Caps after each factor, so even a huge Runs yields a number that CheckConfig can compare with
// MaxRuns. An empty list makes the total 0.
std::uint64_t TRunConfig::TotalRuns() const
{
    std::uint64_t n = CappedProduct(FlitterCounts.size(), FoodCounts.size());
    n = CappedProduct(n, FoodGains.size());
    n = CappedProduct(n, WinPrizes.size());
    n = CappedProduct(n, LostPrizes.size());
    for (const std::size_t knob : { Mutations.size(), HealthLosses.size(),
             OffspringHealths.size(), FoodAmounts.size(), Contests.size() })
        n = CappedProduct(n, knob);
    return CappedProduct(n, Runs);
}

// Sets a bit for each thing that varies, so rows leave out knobs that are the same throughout the
// sweep. The two counts share one bit: if either varies, both are written.
unsigned TRunConfig::Keyed() const
{
    return (CountsKeyed() ? KeyedCounts : 0u) | (Mutations.size() > 1 ? KeyedMutation : 0u)
        | (HealthLosses.size() > 1 ? KeyedHealthLoss : 0u)
        | (OffspringHealths.size() > 1 ? KeyedOffspringHealth : 0u)
        | (FoodAmounts.size() > 1 ? KeyedFoodAmount : 0u)
        | (Contests.size() > 1 ? KeyedContest : 0u);
}

std::int32_t TRunConfig::MostFlitters() const
{
    // On an empty list max_element returns end, which must not be dereferenced.
    return FlitterCounts.empty() ? 0 : *std::max_element(FlitterCounts.begin(), FlitterCounts.end());
}

std::int32_t TRunConfig::MostFood() const
{
    return FoodCounts.empty() ? 0 : *std::max_element(FoodCounts.begin(), FoodCounts.end());
}

void CheckConfig(const TRunConfig& config)
{
    const auto fail
        = [](const std::string& why) { throw TConfigError("run configuration: " + why); };
    if (config.Every < 1)
        fail("Every must be at least 1");
    // Comes before the size checks, since TPlan takes remainders and quotients by these list sizes
    // and an empty one would divide by zero.
    if (config.FlitterCounts.empty() || config.FoodCounts.empty() || config.FoodGains.empty()
        || config.WinPrizes.empty() || config.LostPrizes.empty() || config.Mutations.empty()
        || config.HealthLosses.empty() || config.OffspringHealths.empty()
        || config.FoodAmounts.empty() || config.Contests.empty())
        fail("every count, parameter and knob needs at least one value");
    const auto within = [&](const std::vector<std::int32_t>& values, Flitters::TRange range,
                            const char* what) {
        for (const std::int32_t v : values)
            if (!range.Holds(v))
                fail(std::string("every ") + what + " must be from " + std::to_string(range.Low)
                    + " to " + std::to_string(range.High));
    };
    within(config.FlitterCounts, Flitters::CountRange, "count");
    within(config.FoodCounts, Flitters::CountRange, "count");
    within(config.FoodGains, Flitters::FoodGainRange, "food gain");
    within(config.WinPrizes, Flitters::PrizeRange, "win prize");
    within(config.LostPrizes, Flitters::PrizeRange, "lost prize");
    for (const double m : config.Mutations)
        if (!Flitters::MutationRange.Holds(m))
            fail("every mutation must be from 0 to 1");
    within(config.HealthLosses, Flitters::HealthLossRange, "health loss");
    within(config.OffspringHealths, Flitters::OffspringHealthRange, "offspring health");
    within(config.FoodAmounts, Flitters::FoodAmountRange, "food amount");
    if (config.Runs < 1)
        fail("Runs must be at least 1");
    if (config.TotalRuns() > MaxRuns)
        fail("a sweep may have at most " + std::to_string(MaxRuns) + " runs");
    // TPlan divides by Shard.Count, so zero must not get through.
    if (config.Shard.Count < 1 || config.Shard.Index >= config.Shard.Count)
        fail("Shard needs 0 <= Index < Count");
    // The largest flitter count and the largest food count do meet in some run, as every
    // combination is run, so the garden must hold both together.
    const std::int64_t needed = Flitters::MinFieldCells(
        static_cast<std::size_t>(config.MostFlitters()), static_cast<std::size_t>(config.MostFood()));
    if (!config.Loaded
        && (!Flitters::SideRange.Holds(config.Width) || !Flitters::SideRange.Holds(config.Height)))
        fail("each side of the garden must be from " + std::to_string(Flitters::SideRange.Low)
            + " to " + std::to_string(Flitters::SideRange.High) + " cells");
    // A loaded world skips the range check above, so positive sides are tested here; two negative
    // ones would multiply to a positive area. The product is taken in 64 bits because 100000 x
    // 100000 already exceeds 32.
    if (config.Width < 1 || config.Height < 1
        || std::int64_t { config.Width } * config.Height < needed)
        fail("the garden needs at least " + std::to_string(needed) + " cells for "
            + Flitters::CountsText(static_cast<std::uint64_t>(config.MostFlitters()),
                static_cast<std::uint64_t>(config.MostFood())));
    if (config.Loaded) {
        const Flitters::TWorld& w = config.Loaded->World;
        if (config.Width != w.FieldWidth || config.Height != w.FieldHeight)
            fail("Width and Height must be the loaded world's garden");
        // Without new seeds, each run would continue from the same saved generator state.
        if (!config.Reseed && config.TotalRuns() > 1)
            fail("a sweep of several runs from a loaded world needs Reseed");
        // Compares with the room left below the limit, because adding Steps to the loaded step
        // could wrap and pass unnoticed.
        if (config.Steps > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                - config.Loaded->Step)
            fail("the loaded world's step and Steps pass the largest step");
    }
    if (config.SaveEvery > 0 && config.SavePath.empty())
        fail("SaveEvery needs SavePath");
    // Without {run} in the name, all runs would save to one file and overwrite each other.
    if (!config.SavePath.empty() && config.TotalRuns() > 1
        && config.SavePath.find("{run}") == std::string::npos)
        fail("SavePath needs {run} in a sweep of several runs");
    if (!config.LineagePath.empty() && config.TotalRuns() > 1
        && config.LineagePath.find("{run}") == std::string::npos)
        fail("LineagePath needs {run} in a sweep of several runs");
    if (!config.Columns.empty()) {
        if (config.Report == TReport::Trace || config.Report == TReport::Agents)
            fail("Columns apply to Rows and Summary only");
        // An empty fault text means the list is accepted.
        if (const std::string fault = ColumnListFault(config.Columns); !fault.empty())
            fail("Columns " + fault);
    }
}

std::uint64_t StartStep(const TRunConfig& config)
{
    return config.Loaded ? config.Loaded->Step : 0;
}

// Copies the text before each key, then the number, and resumes searching after the key in the
// pattern. Run 7 turns a{run}b{run} into a7b7; a pattern without a key comes back unchanged.
std::string PathForRun(const std::string& pattern, std::uint64_t run)
{
    static constexpr std::string_view Key = "{run}";
    std::string path;
    for (std::size_t at = 0;;) {
        const auto key = pattern.find(Key, at);
        path.append(pattern, at, key == std::string::npos ? std::string::npos : key - at);
        if (key == std::string::npos)
            return path;
        path += std::to_string(run);
        at = key + Key.size();
    }
}

// An empty SavePath gives an empty name, so callers must test for it before saving.
std::string SavePathOf(const TRunConfig& config, std::uint64_t run)
{
    return PathForRun(config.SavePath, run);
}

std::string LineagePathOf(const TRunConfig& config, std::uint64_t run)
{
    return PathForRun(config.LineagePath, run);
}

} // namespace Engine
