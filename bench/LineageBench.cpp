// The memory a table of the living holds: a run of 20,000 flitters and 30,000 food items on the
// default density's garden, stepped 100,000 times with the living's ancestry kept. Counters:
// the lives held at the end and at most, their bytes at most, the births over the run, and the
// deepest generation. One iteration: the run takes minutes.
#include "Flitters.h"
#include "Lineage.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <string>

namespace {

void BM_LineageOfLiving(benchmark::State& state)
{
    const auto flitters = static_cast<std::size_t>(state.range(0));
    const auto steps = state.range(1);
    std::size_t held = 0, mostHeld = 0, mostBytes = 0;
    std::uint64_t births = 0, deepest = 0;
    for (auto _ : state) {
        Flitters::TWorld w(flitters, flitters * 3 / 2);
        w.Random.Seed(12345);
        w.FieldWidth = 9650;
        w.FieldHeight = 6100;
        w.FoodGain = 20;
        w.WinPrize = 10;
        w.LostPrize = -10;
        Flitters::InitPopulation(w);
        Engine::TLineage lineage(Engine::TLineageOf::Living);
        lineage.Start(w);
        std::string out;
        births = 0;
        for (std::int64_t s = 0; s < steps; ++s) {
            Flitters::StepPopulation(w);
            births += w.Tally.Births;
            lineage.Stepped(w, out);
            if (s % 1000 == 999) {
                mostHeld = std::max(mostHeld, lineage.HeldLives());
                mostBytes = std::max(mostBytes, lineage.Bytes());
            }
        }
        held = lineage.HeldLives();
        for (const auto& who : w.Individuals)
            deepest = std::max(deepest, who.Generation);
        lineage.Finish(w, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["held_lives"] = static_cast<double>(held);
    state.counters["most_held_lives"] = static_cast<double>(mostHeld);
    state.counters["most_lineage_MiB"] = static_cast<double>(mostBytes) / (1 << 20);
    state.counters["births"] = static_cast<double>(births);
    state.counters["deepest_generation"] = static_cast<double>(deepest);
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_LineageOfLiving)
    ->ArgNames({ "flitters", "steps" })
    ->Args({ 20000, 100000 })
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace
