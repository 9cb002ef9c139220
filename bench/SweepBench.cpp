// Sweep throughput: the model stepped bare on one thread and on N independent threads (what the
// machine allows), against whole sweeps run by the runner's machinery on 1 to N jobs.
// Every figure is in steps per second; a sweep is 120 runs of 1000 steps (120 splits evenly
// over 1, 2, 4, 8 and 15 jobs).
#include "Sweep.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int SweepRuns = 120;
constexpr int SweepSteps = 1000;

// Three food gains, 40 runs of each.
Sim::TOptions SweepOptions(bool summary)
{
    const std::string repeats = std::to_string(SweepRuns / 3), steps = std::to_string(SweepSteps);
    std::vector<const char*> argv = { "aflitters-sim", "--seed", "1", "--food-gain", "0,25,50",
        "--runs", repeats.c_str(), "--steps", steps.c_str() };
    if (summary)
        argv.push_back("--summary");
    return Sim::ParseOptions(static_cast<int>(argv.size()), argv.data());
}

// With --benchmark_repetitions, the fastest repetition: the least disturbed by other load.
double Fastest(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

void SteppedRun(const Sim::TOptions& options, const Sim::TRun& run)
{
    Flitters::TWorld world = Sim::MakeWorld(options, run);
    for (int step = 0; step < SweepSteps; ++step)
        Flitters::StepPopulation(world);
    benchmark::DoNotOptimize(world.Population);
}

// The sweep's runs stepped one after another with nothing else: the baseline.
void BM_BareSteps(benchmark::State& state)
{
    const Sim::TOptions options = SweepOptions(true);
    const Sim::TPlan plan(options, 1);
    for (auto _ : state)
        for (std::uint64_t k = 0; k < plan.Count(); ++k)
            SteppedRun(options, plan[k]);
    state.SetItemsProcessed(state.iterations() * SweepRuns * SweepSteps);
}
BENCHMARK(BM_BareSteps)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", Fastest);

// N threads each stepping its own share of the runs bare: the ceiling for N jobs on this machine.
void BM_BareStepsOnThreads(benchmark::State& state)
{
    const Sim::TOptions options = SweepOptions(true);
    const Sim::TPlan plan(options, 1);
    for (auto _ : state)
        for (std::uint64_t k = state.thread_index(); k < plan.Count(); k += state.threads())
            SteppedRun(options, plan[k]);
    state.SetItemsProcessed(state.iterations() * SweepRuns * SweepSteps / state.threads());
}
BENCHMARK(BM_BareStepsOnThreads)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Fastest)
    ->UseRealTime()
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->Threads(8)
    ->Threads(15);

// The whole sweep through RunSweep, its rows written to /dev/null.
void BM_Sweep(benchmark::State& state)
{
    const bool summary = state.range(1) != 0;
    const Sim::TOptions options = SweepOptions(summary);
    const Sim::TPlan plan(options, 1);
    const std::atomic<int> stop { 0 };
    std::FILE* out = std::fopen("/dev/null", "w");
    for (auto _ : state) {
        const auto result = Sim::RunSweep(
            options, plan, static_cast<unsigned>(state.range(0)), out, nullptr, stop);
        if (result.Status != Sim::TSweepResult::Done)
            state.SkipWithError(result.Error.c_str());
    }
    std::fclose(out);
    state.SetItemsProcessed(state.iterations() * SweepRuns * SweepSteps);
}
BENCHMARK(BM_Sweep)
    ->ArgNames({ "jobs", "summary" })
    ->ArgsProduct({ { 1, 2, 4, 8, 15 }, { 1, 0 } })
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Fastest)
    ->UseRealTime();

} // namespace
