#include "StartWorld.h"

#include "Flitters.h"
#include "StopSignals.h"
#include "WorldFile.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace Sim {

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
    // Knobs not given are the world's own (the loader holds them to their ranges): a knob given
    // forks the saved run.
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

namespace {

    // Whether two names are one file: the same name, or the same file on disk.
    bool SameFile(const std::string& a, const std::string& b)
    {
        if (std::filesystem::path(a).lexically_normal()
            == std::filesystem::path(b).lexically_normal())
            return true;
        struct stat first {
        }, second {};
        return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0
            && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    }

} // namespace

void CheckWorldFiles(const TOptions& options)
{
    const Engine::TRunConfig& run = options.Run;
    // The first run's file stands for all: they differ in the run's number alone.
    const std::string save
        = run.SavePath.empty() ? std::string() : Engine::SavePathOf(run, run.Shard.Index);
    const std::string output = options.Output && *options.Output != "-" ? *options.Output : "";
    const std::string lineage = run.LineagePath.empty()
        ? std::string()
        : Engine::LineagePathOf(run, run.Shard.Index);
    const std::string metadata = options.Metadata ? *options.Metadata : "";
    const std::string load = options.Load ? *options.Load : "";
    const std::string video = options.Pictures.Video.empty()
        ? std::string()
        : Engine::PathForRun(options.Pictures.Video, run.Shard.Index);
    // Each file the run writes must be its own; only a resumed world may be saved over the
    // file it came from.
    const struct {
        const char* Option;
        const std::string& Path;
    } files[] = { { "--output", output }, { "--load", load }, { "--save", save },
        { "--lineage", lineage }, { "--metadata", metadata }, { "--video", video } };
    for (std::size_t i = 0; i < std::size(files); ++i)
        for (std::size_t j = i + 1; j < std::size(files); ++j) {
            const auto& a = files[i];
            const auto& b = files[j];
            if (a.Path.empty() || b.Path.empty() || (&a.Path == &load && &b.Path == &save)
                || !SameFile(a.Path, b.Path))
                continue;
            throw TUsageError(std::string(a.Option) + " and " + b.Option + " name one file, \""
                + a.Path + "\"; "
                + (i == 0 && (j == 1 || j == 2) ? "the rows would replace the world"
                                                : "one would replace the other")
                + ": give each its own");
        }
    if (!save.empty()) {
        try {
            Store::CheckSaveTarget(save);
        } catch (const Store::TWorldFileError& e) {
            throw TUsageError(e.what());
        }
    }
}

} // namespace Sim
