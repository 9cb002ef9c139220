// Saving and loading one world of the full garden: to and from text, and through a file
// (written atomically and synced, then read and checked); and reading worlds of many slots.
#include "WorldFile.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

Flitters::TWorld FullGarden()
{
    Flitters::TWorld w;
    w.Random.Seed(12345);
    w.FieldWidth = 305;
    w.FieldHeight = 193;
    w.WinPrize = 10;
    w.LostPrize = -10;
    Flitters::InitPopulation(w);
    for (int i = 0; i < 1000; ++i)
        Flitters::StepPopulation(w);
    return w;
}

// A file in the system's temporary folder (BENCH_DIR overrides), removed afterwards.
struct TBenchFile {
    TBenchFile()
    {
        const char* dir = std::getenv("BENCH_DIR");
        Path = (dir ? std::filesystem::path(dir) : std::filesystem::temp_directory_path())
            / ("aflitters-world-bench-" + std::to_string(::getpid()) + ".json");
    }
    ~TBenchFile() { std::filesystem::remove(Path); }
    std::filesystem::path Path;
};

void BM_WorldText(benchmark::State& state)
{
    const Flitters::TWorld w = FullGarden();
    for (auto _ : state)
        benchmark::DoNotOptimize(Store::WorldText(w, 1000));
}
BENCHMARK(BM_WorldText)->Unit(benchmark::kMicrosecond);

void BM_ParseWorld(benchmark::State& state)
{
    const std::string text = Store::WorldText(FullGarden(), 1000);
    for (auto _ : state)
        benchmark::DoNotOptimize(Store::ParseWorld(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseWorld)->Unit(benchmark::kMicrosecond);

// Worlds of many slots, n flitters and n / 10 food items: the time per slot must stay flat as
// the slot arrays grow.
void BM_ParseBigWorld(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    Flitters::TWorld w(n, n / 10);
    w.Random.Seed(7);
    w.FieldWidth = 2000;
    w.FieldHeight = 2000;
    Flitters::InitPopulation(w);
    const std::string text = Store::WorldText(w, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(Store::ParseWorld(text));
    state.counters["ns_per_slot"] = benchmark::Counter(double(n + n / 10),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParseBigWorld)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SaveWorld(benchmark::State& state)
{
    const Flitters::TWorld w = FullGarden();
    const TBenchFile file;
    for (auto _ : state)
        Store::SaveWorld(file.Path.string(), w, 1000);
}
BENCHMARK(BM_SaveWorld)->Unit(benchmark::kMicrosecond);

void BM_LoadWorld(benchmark::State& state)
{
    const TBenchFile file;
    Store::SaveWorld(file.Path.string(), FullGarden(), 1000);
    for (auto _ : state)
        benchmark::DoNotOptimize(Store::LoadWorld(file.Path.string()));
}
BENCHMARK(BM_LoadWorld)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
