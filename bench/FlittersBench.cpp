// One step of the full garden at the default parameters and at the highest food gain, and
// one set-up; then the time per flitter-step of larger worlds at the default density, of a
// million flitters and food items, and of the scanning reference, with their memory; and the
// first steps of the million-flitter world and the building of its grid index afresh.
#include "Flitters.h"
#include "GridIndex.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <atomic>
#include <cstdlib>
#include <new>

// Every allocation in the process is counted, so a benchmark can show how many its loop makes.
namespace {
std::atomic<long> Allocations { 0 };
}

// None of the three is inlined: seen inline, the malloc behind new and the free behind
// delete look mismatched to the compiler, although they are this file's own pair.
[[gnu::noinline]] void* operator new(std::size_t size)
{
    Allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept
{
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

Flitters::TWorld FullGarden(std::int32_t foodGain)
{
    Flitters::TWorld w;
    w.Random.Seed(12345);
    w.FieldWidth = 305;
    w.FieldHeight = 193;
    w.FoodGain = foodGain;
    w.WinPrize = 10;
    w.LostPrize = -10;
    Flitters::InitPopulation(w);
    for (int i = 0; i < 1000; ++i) // past the start, where the population has mixed
        Flitters::StepPopulation(w);
    return w;
}

void BM_StepPopulation(benchmark::State& state)
{
    Flitters::TWorld w = FullGarden(static_cast<std::int32_t>(state.range(0)));
    const long before = Allocations.load();
    for (auto _ : state) {
        Flitters::StepPopulation(w);
        benchmark::DoNotOptimize(w.Population);
    }
    state.counters["allocs_per_step"] = benchmark::Counter(
        static_cast<double>(Allocations.load() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StepPopulation)->Arg(0)->Arg(50)->ArgName("food_gain");

// 100000 steps of the world above, set up afresh (untimed) for each: the C++ side of
// bench/python-bench.py, which times World(seed=12345).step(1000) and then step(100000).
void BM_Steps(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Flitters::TWorld w = FullGarden(0);
        state.ResumeTiming();
        for (std::int64_t i = 0; i < state.range(0); ++i)
            Flitters::StepPopulation(w);
        benchmark::DoNotOptimize(w.Population);
    }
}
BENCHMARK(BM_Steps)->Arg(100000)->Unit(benchmark::kMillisecond);
// A world of the given counts and garden with the scale benchmarks' seed and knobs, not yet
// set up.
Flitters::TWorld ScaleWorld(
    std::size_t flitters, std::size_t food, std::int64_t width, std::int64_t height)
{
    Flitters::TWorld w(flitters, food);
    w.Random.Seed(12345);
    w.FieldWidth = static_cast<std::int32_t>(width);
    w.FieldHeight = static_cast<std::int32_t>(height);
    w.FoodGain = 20;
    w.WinPrize = 10;
    w.LostPrize = -10;
    return w;
}

// A world of the given counts and garden, past its start, stepped with the given index. The
// counter per_flitter_step is the time of one step divided by the flitters.
void BM_StepAtScale(benchmark::State& state)
{
    const auto flitters = static_cast<std::size_t>(state.range(0));
    const auto food = static_cast<std::size_t>(state.range(1));
    const auto kind = static_cast<Flitters::TIndexKind>(state.range(4));
    Flitters::TWorld w = ScaleWorld(flitters, food, state.range(2), state.range(3));
    Flitters::InitPopulation(w, kind);
    const int warmUp = flitters > 100000 ? 20 : flitters > 1000 ? 200 : 1000;
    for (int i = 0; i < warmUp; ++i)
        Flitters::StepPopulation(w, kind);
    const long before = Allocations.load();
    for (auto _ : state) {
        Flitters::StepPopulation(w, kind);
        benchmark::DoNotOptimize(w.Population.data());
    }
    state.counters["per_flitter_step"] = benchmark::Counter(static_cast<double>(flitters),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_step"] = benchmark::Counter(
        static_cast<double>(Allocations.load() - before), benchmark::Counter::kAvgIterations);
    // The index's memory against its allowance of 64 bytes a slot and one bit a cell.
    const double slots = static_cast<double>(flitters + food);
    const double cells = static_cast<double>(state.range(2)) * static_cast<double>(state.range(3));
    state.counters["index_MiB"] = static_cast<double>(w.IndexCache().Bytes()) / (1 << 20);
    state.counters["index_of_allowance"]
        = static_cast<double>(w.IndexCache().Bytes()) / (64 * slots + cells / 8);
    state.counters["world_MiB"] = static_cast<double>(flitters * sizeof(Flitters::TFlitter)
                                      + food * sizeof(Flitters::TFood))
        / (1 << 20);
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

constexpr auto Automatic = static_cast<std::int64_t>(Flitters::TIndexKind::Automatic);
constexpr auto Scanning = static_cast<std::int64_t>(Flitters::TIndexKind::Scanning);
constexpr auto Grid = static_cast<std::int64_t>(Flitters::TIndexKind::Grid);

BENCHMARK(BM_StepAtScale)
    ->ArgNames({ "flitters", "food", "width", "height", "index" })
    ->Args({ 20, 30, 305, 193, Automatic })
    ->Args({ 20, 30, 305, 193, Grid })
    ->Args({ 2000, 3000, 3050, 1930, Grid })
    ->Args({ 20000, 30000, 9650, 6100, Grid })
    ->Args({ 2000, 3000, 3050, 1930, Scanning })
    // Last, so that its peak memory is the process's.
    ->Args({ 1000000, 1000000, 10000, 10000, Grid })
    ->Unit(benchmark::kMicrosecond);

// The first ten steps of the million-flitter world, each time from a world just set up
// (argument 0) or just copied, which builds its index afresh as a loaded world does
// (argument 1): the set-up or copy is not timed. per_flitter_step is over the ten steps.
void BM_FirstSteps(benchmark::State& state)
{
    constexpr int Steps = 10;
    constexpr std::size_t Count = 1000000;
    Flitters::TWorld start = ScaleWorld(Count, Count, 10000, 10000);
    const auto kind = Flitters::TIndexKind::Grid;
    if (state.range(0) == 1) {
        Flitters::InitPopulation(start, kind);
        for (int i = 0; i < 20; ++i)
            Flitters::StepPopulation(start, kind);
    }
    for (auto _ : state) {
        state.PauseTiming();
        Flitters::TWorld w = start;
        if (state.range(0) == 0)
            Flitters::InitPopulation(w, kind);
        state.ResumeTiming();
        for (int i = 0; i < Steps; ++i)
            Flitters::StepPopulation(w, kind);
        benchmark::DoNotOptimize(w.Population.data());
        state.PauseTiming();
        w = {};
        state.ResumeTiming();
    }
    state.counters["per_flitter_step"] = benchmark::Counter(static_cast<double>(Count * Steps),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FirstSteps)->Arg(0)->Arg(1)->ArgName("copied")->Unit(benchmark::kMillisecond);

// The index of the million-flitter world built afresh, as a copied or loaded world's first
// step builds it: the world stepped first, so that its slots lie as a running world's do.
// Freeing the index is not timed. per_slot is the build's time divided by the slots.
void BM_RebuildIndex(benchmark::State& state)
{
    constexpr std::size_t Count = 1000000;
    Flitters::TWorld w = ScaleWorld(Count, Count, 10000, 10000);
    const auto kind = Flitters::TIndexKind::Grid;
    Flitters::InitPopulation(w, kind);
    for (int i = 0; i < 20; ++i)
        Flitters::StepPopulation(w, kind);
    Flitters::TGridIndex index;
    for (auto _ : state) {
        index.Sync(w);
        benchmark::DoNotOptimize(&index);
        state.PauseTiming();
        index.Release();
        state.ResumeTiming();
    }
    state.counters["per_slot"] = benchmark::Counter(static_cast<double>(2 * Count),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RebuildIndex)->Unit(benchmark::kMillisecond);

void BM_InitPopulation(benchmark::State& state)
{
    Flitters::TWorld w = FullGarden(0);
    for (auto _ : state) {
        Flitters::InitPopulation(w);
        benchmark::DoNotOptimize(w.Population);
    }
}
BENCHMARK(BM_InitPopulation);

// The step in which 1000 flitters, packed into a 50 x 40 garden with 999 food items and one
// free cell, all die: each birth draws about 2000 cells. With a stop poll (argument 1) the
// draws ask it every Flitters::PollDraws misses; the figures show what asking costs.
void BM_CrowdedBirths(benchmark::State& state)
{
    struct TNeverStop final : Flitters::TStopPoll {
        bool StopRequested() override { return false; }
    } never;
    Flitters::TWorld start(1000, 999);
    start.Random.Seed(77);
    start.FieldWidth = 50;
    start.FieldHeight = 40;
    Flitters::InitPopulation(start);
    for (int step = 0; step < 11; ++step)
        Flitters::StepPopulation(start);
    for (auto _ : state) {
        state.PauseTiming();
        Flitters::TWorld w = start;
        state.ResumeTiming();
        Flitters::StepPopulation(
            w, Flitters::TIndexKind::Automatic, state.range(0) ? &never : nullptr);
        benchmark::DoNotOptimize(w.Population);
    }
}
BENCHMARK(BM_CrowdedBirths)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
