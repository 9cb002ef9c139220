// How a result was made, as one JSON document: the program and its version, the command line,
// every setting of the sweep as it was resolved (a seed taken from the clock included), the
// runs and their seeds, when it ran, where, and how it ended. The runner writes it with
// --metadata; the Python package keeps the same members in a result's attributes.
#pragma once

#include "RunConfig.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace Engine {

// The pictures the runner records of its runs (--video or --frames), as it resolved them.
struct TPictureRecord {
    std::string Video; // the file pattern, or empty
    std::string Frames; // the folder pattern, or empty
    std::uint64_t Every = 1;
    int Width = 0;
    int Height = 0;
    int Rate = 0; // frames a second
    std::string Colour; // the colour-by name
};

// What the sweep's configuration does not hold.
struct TProvenance {
    std::string Program; // "aflitters-sim", or the Python function that ran the sweep
    std::vector<std::string> CommandLine; // the arguments, the program first
    bool SeedFromClock = false; // the base seed was taken from the clock
    unsigned Jobs = 0; // the worker threads asked for (resolved; 0: not one machine's)
    std::string Output; // where the rows went: a file name, "-" for stdout, or empty
    std::chrono::system_clock::time_point Started, Ended;
    int ExitStatus = 0;
    // The options video, frames, video_every, video_size ([width, height]), video_rate and
    // colour; each is null where there are no pictures (none, or neither a video nor
    // frames).
    std::optional<TPictureRecord> Pictures;
};

// Sweeps of at most this many runs list every run's seed; larger ones give the rule alone.
constexpr std::uint64_t MostListedSeeds = 10000;

// The document, one JSON object on one line ending in a newline. Members: program, version,
// command_line, options (seed, seed_from_clock, steps, every, flitters, food, food_gain,
// win_prize, lost_prize, runs, width, height, shard, report, columns, jobs, load, reseed,
// save, save_every, output, and the picture options of TProvenance::Pictures), run_count (the whole sweep's), seed_rule, run_seeds ([run, seed]
// pairs of the runs this shard runs, or null past MostListedSeeds), started and ended (UTC,
// ISO 8601 with milliseconds), host, cpus, exit_status. loadPath is the --load file, if any.
std::string ProvenanceText(
    const TRunConfig& config, const TProvenance& provenance, const std::string& loadPath = {});

// The time as ISO 8601 in UTC to the millisecond: 2026-12-25T15:04:05.123Z.
std::string UtcTime(std::chrono::system_clock::time_point time);

// This machine's name, and its online CPUs.
std::string HostName();
unsigned OnlineCpus();

} // namespace Engine
