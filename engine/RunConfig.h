// What a sweep runs: the plain description a runner, a test or a binding fills in.
#pragma once

#include "Flitters.h"
#include "Lineage.h"
#include "RunWatch.h"
#include "WorldJson.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Engine {

// A sweep larger than this is refused.
constexpr std::uint64_t MaxRuns = 1000000000;

// Runs whose number is Index modulo Count.
struct TShard {
    std::uint64_t Index = 0;
    std::uint64_t Count = 1;
};

// What each run writes.
enum class TReport {
    Rows, // a CSV model row after set-up (step 0) and after every Every-th step
    Trace, // the whole world as a JSON Lines row at those steps
    Summary, // one CSV row at the end of each run
    Agents, // a CSV row for every flitter at the steps Rows reports
};

// The counts a run's world may have.
constexpr std::int32_t MaxCount = Flitters::CountRange.High;
// The garden's width and height a run may ask for, in cells.
constexpr std::int32_t MaxSide = Flitters::SideRange.High;

// What a run's keys carry beyond run, seed and the three parameters: the counts (both), and
// each knob that takes more than one value in the sweep.
enum TKeyed : unsigned {
    KeyedCounts = 1,
    KeyedMutation = 2,
    KeyedHealthLoss = 4,
    KeyedOffspringHealth = 8,
    KeyedFoodAmount = 16,
    KeyedContest = 32,
};

// A sweep: every combination of the counts, parameter values and knob values, each repeated
// Runs times, numbered with the flitter count outermost, then the food count, food gain, win
// prize, lost prize, mutation, health loss, offspring health, food amount, the contest rule,
// then the repeats. Run n is seeded with (Seed + n) mod 2^32. Only the runs of Shard are run.
struct TRunConfig {
    std::uint32_t Seed = 0; // the base seed
    std::uint64_t Steps = 1000; // steps of each run
    std::uint64_t Every = 1; // Rows, Trace and Agents report every Every-th step; at least 1
    // The sweep's counts, in CountRange, and parameter values, in FoodGainRange and
    // PrizeRange (Settings.h), each in the order given; none may be empty. A loaded world
    // keeps its own counts.
    std::vector<std::int32_t> FlitterCounts { Flitters::DefaultFlitterCount };
    std::vector<std::int32_t> FoodCounts { Flitters::DefaultFoodCount };
    std::vector<std::int32_t> FoodGains { Flitters::DefaultFoodGain };
    std::vector<std::int32_t> WinPrizes { Flitters::DefaultWinPrize };
    std::vector<std::int32_t> LostPrizes { Flitters::DefaultLostPrize };
    // The rules' knobs, each in its range (Settings.h); none may be empty.
    std::vector<double> Mutations { Flitters::DefaultMutation };
    std::vector<std::int32_t> HealthLosses { Flitters::DefaultHealthLoss };
    std::vector<std::int32_t> OffspringHealths { Flitters::DefaultOffspringHealth };
    std::vector<std::int32_t> FoodAmounts { Flitters::DefaultFoodAmount };
    std::vector<Flitters::TContestRule> Contests { Flitters::TContestRule::Symmetric };
    std::uint64_t Runs = 1; // repeats of each parameter set; at least 1
    // The garden: each side in SideRange, at least Flitters::MinFieldCells cells for the
    // largest counts. A loaded world's garden is the world's, whatever its sides.
    std::int32_t Width = Flitters::DefaultWidth;
    std::int32_t Height = Flitters::DefaultHeight;
    TShard Shard;
    TReport Report = TReport::Rows;
    // The columns of Rows, or the end-of-run columns of Summary, by name (see TObservation),
    // each once; empty: the report's own default. Trace and Agents take none.
    std::vector<std::string> Columns;
    // A saved world every run starts from instead of a set-up; none: a set-up. The garden
    // (Width, Height) must be the world's; each run takes its parameters and knobs from the
    // sweep, and
    // its rows go on from the world's step: the first row is the world as loaded, at that
    // step, then every Every-th step after it.
    std::shared_ptr<const Store::TSavedWorld> Loaded;
    // With Loaded: run n's generator is re-seeded with (Seed + n) mod 2^32 right after
    // loading. Otherwise the saved generator goes on, which a sweep of several runs cannot do.
    bool Reseed = false;
    // Each run's world is saved here after its last step ("{run}" is replaced by the run's
    // number, and must be there in a sweep of several runs); empty: not saved.
    std::string SavePath;
    // With SavePath: also saved after every SaveEvery-th step of the run, replacing the last.
    std::uint64_t SaveEvery = 0;
    // Each run's phylogeny table (see TLineage) is written here ("{run}" as in SavePath, and
    // needed in a sweep of several runs) once the run has finished; empty: none.
    std::string LineagePath;
    TLineageOf LineageOf = TLineageOf::All;
    // What each run shows its world to as it goes (a recording of it); none: nothing.
    std::shared_ptr<const TWatchMaker> Watch;

    // Runs in the whole sweep, before sharding; MaxRuns + 1 for any larger sweep.
    std::uint64_t TotalRuns() const;
    // Rows carry the counts among their keys when either takes more than one value.
    bool CountsKeyed() const { return FlitterCounts.size() > 1 || FoodCounts.size() > 1; }
    // What the keys carry (TKeyed bits).
    unsigned Keyed() const;
    // The largest world a run has: the most flitters, the most food items.
    std::int32_t MostFlitters() const;
    std::int32_t MostFood() const;
};

// A configuration that cannot be run; the message says which field is wrong.
class TConfigError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Throws TConfigError unless every field is within the bounds given above.
void CheckConfig(const TRunConfig& config);

// The step a run's rows start from: the loaded world's, or 0 after a set-up.
std::uint64_t StartStep(const TRunConfig& config);
// A file name of a sweep's run: pattern with every "{run}" replaced by the run's number.
std::string PathForRun(const std::string& pattern, std::uint64_t run);
// Where run number `run` saves its world: SavePath with every "{run}" replaced.
std::string SavePathOf(const TRunConfig& config, std::uint64_t run);
// Where it writes its phylogeny table: LineagePath with every "{run}" replaced.
std::string LineagePathOf(const TRunConfig& config, std::uint64_t run);

} // namespace Engine
