// Sweep throughput: the model stepped bare on one thread and on N plain threads, against whole
// sweeps run by the runner on 1 to 15 jobs. A sweep is 120 runs of 1000 steps (120 splits evenly
// over 1, 2, 4, 8 and 15 jobs); items are steps. With --benchmark_repetitions the "min" row is
// the fastest repetition's time (its items_per_second is the slowest rate: read the time).
// BM_RunRows and BM_SweepColumns: columns 0 is the default columns, 1 all of them, 2 the agent
// table.
#include "Observation.h"
#include "Plan.h"
#include "RunRows.h"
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

// Runs the sweep on state.range(0) jobs for every iteration, its rows written to /dev/null.
void TimeSweep(benchmark::State& state, const Engine::TRunConfig& config)
{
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

// The whole sweep through Engine::RunSweep, its rows written to /dev/null.
void BM_Sweep(benchmark::State& state)
{
    const bool summary = state.range(1) != 0;
    const Engine::TRunConfig config = SweepConfig(summary);
    TimeSweep(state, config);
}
BENCHMARK(BM_Sweep)
    ->ArgNames({ "jobs", "summary" })
    ->ArgsProduct({ { 1, 2, 4, 8, 15 }, { 1, 0 } })
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Fastest)
    ->UseRealTime();

// The reporters' cost per step without threads or output: one run of the sweep's, its rows
// collected in a string. Columns -1: no rows at all (the steps alone), then as BM_SweepColumns.
void BM_RunRows(benchmark::State& state)
{
    Engine::TRunConfig config = SweepConfig(false);
    config.Every = static_cast<std::uint64_t>(state.range(1));
    config.Runs = 1;
    config.FoodGains = { 25 };
    if (state.range(0) == 1)
        for (const Engine::TColumnInfo& column : Engine::TObservation::Catalogue())
            config.Columns.emplace_back(column.Name);
    if (state.range(0) == 2)
        config.Report = Engine::TReport::Agents;
    const Engine::TPlan plan(config);
    const bool rows = state.range(0) >= 0;
    std::string out;
    for (auto _ : state) {
        Flitters::TWorld world = Engine::MakeWorld(config, plan[0]);
        Engine::TRunRows report(config, plan, plan[0]);
        out.clear();
        if (rows)
            report.Start(world, out);
        for (std::uint64_t step = 1; step <= SweepSteps; ++step) {
            Flitters::StepPopulation(world);
            if (rows)
                report.Stepped(world, step, out);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * SweepSteps);
}
BENCHMARK(BM_RunRows)
    ->ArgNames({ "columns", "every" })
    ->ArgsProduct({ { -1, 0, 1, 2 }, { 1, 100 } })
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Fastest);

// What the reporters cost: the same sweep with the default columns, with every column --columns
// knows, and as the agent table, side by side, on one job and on eight, with a row after every
// step and after every 100th.
void BM_SweepColumns(benchmark::State& state)
{
    Engine::TRunConfig config = SweepConfig(false);
    config.Every = static_cast<std::uint64_t>(state.range(2));
    switch (state.range(1)) {
    case 1:
        for (const Engine::TColumnInfo& column : Engine::TObservation::Catalogue())
            config.Columns.emplace_back(column.Name);
        break;
    case 2:
        config.Report = Engine::TReport::Agents;
        break;
    }
    TimeSweep(state, config);
}
BENCHMARK(BM_SweepColumns)
    ->ArgNames({ "jobs", "columns", "every" })
    ->ArgsProduct({ { 1, 8 }, { 0, 1, 2 }, { 1, 100 } })
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Fastest)
    ->UseRealTime();

} // namespace
