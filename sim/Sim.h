// The headless runner: options, one run of a world, and its CSV or JSON Lines rows.
#pragma once

#include "Flitters.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>

namespace Sim {

// Bad command-line input; the message is the one line shown to the user.
class TUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TOptions {
    std::optional<std::uint32_t> Seed; // none: taken from the clock
    std::uint64_t Steps = 1000;
    std::int32_t FoodGain = 0;
    std::int32_t WinPrize = 10;
    std::int32_t LostPrize = -10;
    std::int32_t Width = 305;
    std::int32_t Height = 193;
    std::uint64_t Every = 1;
    bool Trace = false;
    bool Help = false;
};

// Parses the arguments after the program name; throws TUsageError on bad input.
TOptions ParseOptions(int argc, const char* const* argv);
std::string UsageText();

// A world set up as the runner sets it up: garden, parameters and seed, then InitPopulation.
Flitters::TWorld MakeWorld(const TOptions& options, std::uint32_t seed);

constexpr const char* CsvHeader = "step,step_count,avg_age,avg_health,life_level\n";
void AppendCsvRow(std::string& out, const Flitters::TWorld& world, std::uint64_t step);
void AppendTraceRow(std::string& out, const Flitters::TWorld& world, std::uint64_t step);

// The whole program: returns the exit status (0, or 2 for bad input).
int Main(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

} // namespace Sim
