// The headless runner: options, the runs of a sweep, and their CSV or JSON Lines rows.
#pragma once

#include "Flitters.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Sim {

// Bad command-line input; the message is the one line shown to the user.
// Control characters that the message echoes from the input are shown escaped (\n, \x1b),
// so the message stays one line and cannot drive the terminal.
class TUsageError : public std::runtime_error {
public:
    explicit TUsageError(const std::string& message);
};

// A sweep larger than this is refused.
constexpr std::uint64_t MaxRuns = 1000000000;

// Runs whose number is Index modulo Count.
struct TShard {
    std::uint64_t Index = 0;
    std::uint64_t Count = 1;
};

struct TOptions {
    std::optional<std::uint32_t> Seed; // none: taken from the clock
    std::uint64_t Steps = 1000;
    // The sweep's parameter values, each in the order given.
    std::vector<std::int32_t> FoodGains { 0 };
    std::vector<std::int32_t> WinPrizes { 10 };
    std::vector<std::int32_t> LostPrizes { -10 };
    std::uint64_t Runs = 1; // repeats of each parameter set
    std::int32_t Width = 305;
    std::int32_t Height = 193;
    std::uint64_t Every = 1;
    bool Trace = false;
    bool Summary = false;
    bool Quiet = false;
    bool Help = false;
    std::optional<unsigned> Jobs; // none: the available cores
    TShard Shard;
    std::optional<std::string> Output; // none: stdout

    // Runs in the whole sweep, before sharding.
    std::uint64_t TotalRuns() const;
};

// Parses the arguments after the program name; throws TUsageError on bad input.
TOptions ParseOptions(int argc, const char* const* argv);
std::string UsageText();

// A value, a comma list or a range start:stop:step (both ends included), each value from low
// to high; throws TUsageError naming the option.
std::vector<std::int32_t> ParseValues(
    const std::string& option, const std::string& text, std::int32_t low, std::int32_t high);

// One run of a sweep: its number in the whole sweep, its seed and its parameters.
struct TRun {
    std::uint64_t Number = 0;
    std::uint32_t Seed = 0;
    std::int32_t FoodGain = 0;
    std::int32_t WinPrize = 0;
    std::int32_t LostPrize = 0;
};

// The runs of a sweep, or of one shard of it, in run order: food gain outermost, then win
// prize, then lost prize, then the repeats. Run n uses seed (base seed + n) mod 2^32.
class TPlan {
public:
    TPlan(const TOptions& options, std::uint32_t baseSeed);
    std::uint64_t Total() const { return TotalRuns; }
    std::uint64_t Count() const { return ShardRuns; }
    // The k-th run of the shard, 0 <= k < Count().
    TRun operator[](std::uint64_t k) const;
    // Rows carry the run's keys when the whole sweep has more than one run.
    bool Keyed() const { return TotalRuns > 1; }

private:
    std::vector<std::int32_t> FoodGains, WinPrizes, LostPrizes;
    std::uint64_t Repeats;
    std::uint32_t BaseSeed;
    TShard Shard;
    std::uint64_t TotalRuns;
    std::uint64_t ShardRuns;
};

// A world set up as the runner sets it up: garden, parameters and seed, then InitPopulation.
Flitters::TWorld MakeWorld(const TOptions& options, const TRun& run);

// The two population averages (as Flitters::AverageAge and AverageHealth give them) and the
// flitters of age 1, in one pass over the population: rows and summaries take them every step.
struct TCensus {
    std::int32_t Age = 0;
    std::int32_t Health = 0;
    int Newborn = 0;
};
TCensus TakeCensus(const Flitters::TWorld& world);

constexpr const char* CsvHeader = "step,step_count,avg_age,avg_health,life_level\n";
constexpr const char* KeyedCsvHeader
    = "run,seed,food_gain,win_prize,lost_prize,step,step_count,avg_age,avg_health,life_level\n";
constexpr const char* SummaryHeader = "run,seed,food_gain,win_prize,lost_prize,avg_age,avg_health,"
                                      "life_level,mean_life_level,max_life_level,births\n";
// What the output starts with: a CSV header, or nothing for JSON Lines.
std::string Header(const TOptions& options, const TPlan& plan);

void AppendCsvRow(std::string& out, const Flitters::TWorld& world, std::uint64_t step);
// keys, when given, are written first inside the object (see AppendTraceKeys).
void AppendTraceRow(std::string& out, const Flitters::TWorld& world, std::uint64_t step,
    std::string_view keys = {});
// "run,seed,food_gain,win_prize,lost_prize," of a run.
void AppendCsvKeys(std::string& out, const TRun& run);
// The same as JSON members, each followed by ", ".
void AppendTraceKeys(std::string& out, const TRun& run);

// What --summary reports of one run. Life levels are taken after set-up and after every step.
class TSummary {
public:
    // After set-up.
    void Start(const Flitters::TWorld& world);
    // After each step.
    void Stepped(const Flitters::TWorld& world);
    void AppendRow(std::string& out, const TRun& run) const;
    std::uint64_t Births() const { return BirthCount; }

private:
    void Observe(const TCensus& census);

    std::int32_t Age = 0;
    std::int32_t Health = 0;
    std::int64_t LifeLevel = 0;
    std::int64_t MaxLifeLevel = 0;
    __int128 LifeLevelSum = 0; // a level is below 2^33; rows are far below 2^64
    std::uint64_t Rows = 0;
    std::uint64_t BirthCount = 0;
};

// The whole program: returns the exit status (0; 1 when the output cannot be written; 2 for
// bad input; 128 + the signal number when stopped by SIGINT or SIGTERM).
int Main(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

} // namespace Sim
