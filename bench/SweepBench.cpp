// Sweep throughput: the model stepped bare on one thread and on N plain threads, against whole
// sweeps run by the runner on 1 to 15 jobs. A sweep is 120 runs of 1000 steps (120 splits evenly
// over 1, 2, 4, 8 and 15 jobs); items are steps. With --benchmark_repetitions the "min" row is
// the fastest repetition's time (its items_per_second is the slowest rate: read the time).
#include "Plan.h"
#include "Scheduler.h"
#include "StreamSink.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int SweepRuns = 120;
constexpr int SweepSteps = 1000;

// Three food gains, 40 runs of each.
Engine::TRunConfig SweepConfig(bool summary)
{
    Engine::TRunConfig config;
    config.Seed = 1;
    config.FoodGains = { 0, 25, 50 };
    config.Runs = SweepRuns / 3;
    config.Steps = SweepSteps;
    config.Report = summary ? Engine::TReport::Summary : Engine::TReport::Rows;
    return config;
}

// With --benchmark_repetitions, the fastest repetition: the least disturbed by other load.
double Fastest(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

void SteppedRun(const Engine::TRunConfig& config, const Engine::TRun& run)
{
    Flitters::TWorld world = Engine::MakeWorld(config, run);
    for (int step = 0; step < SweepSteps; ++step)
        Flitters::StepPopulation(world);
    benchmark::DoNotOptimize(world.Population);
}

// The sweep's runs stepped one after another with nothing else: the baseline.
void BM_BareSteps(benchmark::State& state)
{
    const Engine::TRunConfig config = SweepConfig(true);
    const Engine::TPlan plan(config);
    for (auto _ : state)
        for (std::uint64_t k = 0; k < plan.Count(); ++k)
            SteppedRun(config, plan[k]);
    state.SetItemsProcessed(state.iterations() * SweepRuns * SweepSteps);
}
BENCHMARK(BM_BareSteps)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", Fastest);

// N plain threads taking the runs one by one from a counter and stepping them bare: no rows, no
// order, no output. The most N jobs can do on this machine, to hold the sweep against.
void BM_PlainThreads(benchmark::State& state)
{
    const Engine::TRunConfig config = SweepConfig(true);
    const Engine::TPlan plan(config);
    const auto jobs = static_cast<unsigned>(state.range(0));
    for (auto _ : state) {
        std::atomic<std::uint64_t> next { 0 };
        std::vector<std::thread> threads;
        for (unsigned j = 0; j < jobs; ++j)
            threads.emplace_back([&] {
                for (std::uint64_t k; (k = next++) < plan.Count();)
                    SteppedRun(config, plan[k]);
            });
        for (auto& t : threads)
            t.join();
    }
    state.SetItemsProcessed(state.iterations() * SweepRuns * SweepSteps);
}
BENCHMARK(BM_PlainThreads)
    ->ArgName("jobs")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(15)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", Fastest);

// The whole sweep through Engine::RunSweep, its rows written to /dev/null.
void BM_Sweep(benchmark::State& state)
{
    const bool summary = state.range(1) != 0;
    const Engine::TRunConfig config = SweepConfig(summary);
    std::FILE* out = std::fopen("/dev/null", "w");
    Engine::TStreamSink sink(out);
    Engine::TRunToEnd poll;
    Engine::TSchedule schedule;
    schedule.Jobs = static_cast<unsigned>(state.range(0));
    for (auto _ : state) {
        const auto result = Engine::RunSweep(config, sink, poll, schedule);
        if (result.Status != Engine::TSweepResult::Done)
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
