// Saving and loading worlds beside setting them up, at three sizes: the desktop's 20 flitters
// and 30 food items, 20,000 / 30,000, and 1,000,000 / 1,000,000 (the largest the runner
// makes). Loads of growing food lists show the time growing with the list alone. The peak
// memory of a load is its rise in resident memory, beside the bytes of the world's lists.
#include "WorldFile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

struct TSize {
    std::size_t Flitters, Food;
    std::int32_t Width, Height;
};
// The garden grows with the counts, about a fifth of it taken.
const TSize Sizes[]
    = { { 20, 30, 305, 193 }, { 20000, 30000, 500, 500 }, { 1000000, 1000000, 10000, 10000 } };

Flitters::TWorld SetUp(const TSize& size, std::uint32_t seed)
{
    Flitters::TWorld w(size.Flitters, size.Food);
    w.Random.Seed(seed);
    w.FieldWidth = size.Width;
    w.FieldHeight = size.Height;
    w.WinPrize = 10;
    w.LostPrize = -10;
    Flitters::InitPopulation(w);
    return w;
}

// A file in the system's temporary folder (BENCH_DIR overrides), removed afterwards.
struct TBenchFile {
    explicit TBenchFile(const char* suffix = ".json")
    {
        const char* dir = std::getenv("BENCH_DIR");
        Path = ((dir ? std::filesystem::path(dir) : std::filesystem::temp_directory_path())
            / ("aflitters-world-bench-" + std::to_string(::getpid()) + suffix))
                   .string();
    }
    ~TBenchFile() { std::filesystem::remove(Path); }
    std::string Path;
};

// Resident memory now and at its peak since the last reset, in bytes (Linux).
std::size_t StatusBytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0)
            return std::stoull(line.substr(std::strlen(field))) * 1024;
    return 0;
}

void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

double Megabytes(std::size_t bytes)
{
    return static_cast<double>(bytes) / 1e6;
}

std::size_t ListBytes(const Flitters::TWorld& w)
{
    return w.Population.size() * sizeof(Flitters::TFlitter)
        + w.Food.size() * sizeof(Flitters::TFood);
}

void BM_SetUp(benchmark::State& state)
{
    const TSize& size = Sizes[state.range(0)];
    std::uint32_t seed = 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(SetUp(size, seed++));
    state.SetLabel(std::to_string(size.Flitters) + "/" + std::to_string(size.Food));
}
BENCHMARK(BM_SetUp)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_SaveWorld(benchmark::State& state)
{
    const TSize& size = Sizes[state.range(0)];
    const bool gzip = state.range(1) != 0;
    const Flitters::TWorld w = SetUp(size, 1);
    const TBenchFile file(gzip ? ".json.gz" : ".json");
    for (auto _ : state)
        Store::SaveWorld(file.Path, w, 1000);
    state.SetLabel(
        std::to_string(size.Flitters) + "/" + std::to_string(size.Food) + (gzip ? " gzip" : ""));
    state.counters["file_MB"] = Megabytes(std::filesystem::file_size(file.Path));
}
BENCHMARK(BM_SaveWorld)->ArgsProduct({ { 0, 1, 2 }, { 0, 1 } })->Unit(benchmark::kMillisecond);

void BM_LoadWorld(benchmark::State& state)
{
    const TSize& size = Sizes[state.range(0)];
    const bool gzip = state.range(1) != 0;
    const TBenchFile file(gzip ? ".json.gz" : ".json");
    Store::SaveWorld(file.Path, SetUp(size, 1), 1000);
    std::size_t peak = 0, lists = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ResetPeak();
        const std::size_t before = StatusBytes("VmRSS:");
        state.ResumeTiming();
        Store::TSavedWorld saved = Store::LoadWorld(file.Path);
        state.PauseTiming();
        peak = std::max(peak, StatusBytes("VmHWM:") - before);
        lists = ListBytes(saved.World);
        benchmark::DoNotOptimize(saved);
        state.ResumeTiming();
    }
    state.SetLabel(
        std::to_string(size.Flitters) + "/" + std::to_string(size.Food) + (gzip ? " gzip" : ""));
    state.counters["peak_MB"] = Megabytes(peak);
    state.counters["lists_MB"] = Megabytes(lists);
}
BENCHMARK(BM_LoadWorld)->ArgsProduct({ { 0, 1, 2 }, { 0, 1 } })->Unit(benchmark::kMillisecond);

// Loads of 100k, 200k, 400k and 1M food items beside 10 flitters: the items loaded a second
// stay the same as the list grows.
void BM_LoadFoodList(benchmark::State& state)
{
    const TSize size { 10, static_cast<std::size_t>(state.range(0)), 2000, 2000 };
    const TBenchFile file;
    Store::SaveWorld(file.Path, SetUp(size, 2), 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(Store::LoadWorld(file.Path));
    state.counters["items_per_s"] = benchmark::Counter(
        static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LoadFoodList)
    ->Arg(100000)
    ->Arg(200000)
    ->Arg(400000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

void BM_ParseWorld(benchmark::State& state)
{
    const std::string text = Store::WorldText(SetUp(Sizes[0], 1), 1000);
    for (auto _ : state)
        benchmark::DoNotOptimize(Store::ParseWorld(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseWorld)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
