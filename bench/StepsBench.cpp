// The C++ side of bench/python-bench.py: 100000 steps of the world World(seed=12345) has after
// 1000 steps, set up afresh (untimed) for every iteration, so both sides time the same steps.
#include "Flitters.h"

#include <benchmark/benchmark.h>

namespace {

Flitters::TWorld Started()
{
    Flitters::TWorld w;
    w.Random.Seed(12345);
    w.FieldWidth = 305;
    w.FieldHeight = 193;
    w.FoodGain = 0;
    w.WinPrize = 10;
    w.LostPrize = -10;
    Flitters::InitPopulation(w);
    for (int i = 0; i < 1000; ++i)
        Flitters::StepPopulation(w);
    return w;
}

void BM_Steps(benchmark::State& state)
{
    const auto steps = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        Flitters::TWorld w = Started();
        state.ResumeTiming();
        for (std::int64_t i = 0; i < steps; ++i)
            Flitters::StepPopulation(w);
        benchmark::DoNotOptimize(w.Population);
    }
}
BENCHMARK(BM_Steps)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
