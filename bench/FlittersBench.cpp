// One step of the full garden at the default parameters and at the highest food gain,
// and one set-up.
#include "Flitters.h"

#include <benchmark/benchmark.h>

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

void BM_InitPopulation(benchmark::State& state)
{
    Flitters::TWorld w = FullGarden(0);
    for (auto _ : state) {
        Flitters::InitPopulation(w);
        benchmark::DoNotOptimize(w.Population);
    }
}
BENCHMARK(BM_InitPopulation);

} // namespace
