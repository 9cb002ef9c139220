// How fast the long tables are written: the agent table (a row a flitter after every step) and
// the phylogeny table's living (a row an individual at a run's end) of the million-flitter
// world, 1,000,000 flitters and 1,000,000 food items in 10000 x 10000, written to /dev/null.
// Between iterations the world takes a step (not timed), so the agent table sees the births of
// a step as a run does. bytes_per_second: the rows' bytes over the time to format and write
// them on one thread, in its CPU time (a busy machine takes the core away now and then).
// BM_WriteReal: one real as rows write it (writer 0) against std::to_chars (writer 1), over
// reals like a row's trait statistics, from 10^-5 to 10^3, and means of small whole numbers.
// BM_WriteWhole: the same for whole numbers like a row's: counts below 100, healths and ages
// below 1000, some below zero, and steps and ids of four to seven digits.
#include "Flitters.h"
#include "Lineage.h"
#include "NumberText.h"
#include "Plan.h"
#include "RunConfig.h"
#include "RunRows.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

Engine::TRunConfig MillionWorld(Engine::TReport report)
{
    Engine::TRunConfig config;
    config.Seed = 1;
    config.FlitterCounts = { 1000000 };
    config.FoodCounts = { 1000000 };
    config.Width = config.Height = 10000;
    config.Steps = 1000;
    config.Report = report;
    return config;
}

// Writes the rows to /dev/null and empties them.
class TDevNull {
public:
    TDevNull() : Fd(::open("/dev/null", O_WRONLY)) { }
    ~TDevNull() { ::close(Fd); }
    TDevNull(const TDevNull&) = delete;
    TDevNull& operator=(const TDevNull&) = delete;
    void Write(std::string& rows)
    {
        for (std::size_t at = 0; at < rows.size();) {
            const ssize_t n = ::write(Fd, rows.data() + at, rows.size() - at);
            if (n <= 0)
                break;
            at += static_cast<std::size_t>(n);
        }
        Bytes += rows.size();
        rows.clear();
    }
    std::size_t Bytes = 0;

private:
    int Fd;
};

void BM_AgentTable(benchmark::State& state)
{
    const Engine::TRunConfig config = MillionWorld(Engine::TReport::Agents);
    const Engine::TPlan plan(config);
    Flitters::TWorld world = Engine::MakeWorld(config, plan[0]);
    Engine::TRunRows report(config, plan, plan[0]);
    TDevNull sink;
    std::string rows;
    report.Start(world, rows); // the first table, not timed: as the run's first row
    sink.Write(rows);
    sink.Bytes = 0;
    std::uint64_t step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Flitters::StepPopulation(world);
        state.ResumeTiming();
        report.Stepped(world, ++step, rows);
        sink.Write(rows);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(sink.Bytes));
    state.counters["rows"] = static_cast<double>(world.Population.size());
}
BENCHMARK(BM_AgentTable)->Iterations(6)->Unit(benchmark::kMillisecond);

void BM_LivingTable(benchmark::State& state)
{
    const Engine::TRunConfig config = MillionWorld(Engine::TReport::Rows);
    const Engine::TPlan plan(config);
    Flitters::TWorld world = Engine::MakeWorld(config, plan[0]);
    Flitters::StepPopulation(world);
    TDevNull sink;
    std::string rows;
    Engine::TLineage::AppendLiving(world, rows); // not timed: the string grows to its size
    sink.Write(rows);
    sink.Bytes = 0;
    for (auto _ : state) {
        Engine::TLineage::AppendLiving(world, rows);
        sink.Write(rows);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(sink.Bytes));
}
BENCHMARK(BM_LivingTable)->Iterations(10)->Unit(benchmark::kMillisecond);

// Each of the numbers written in turn, by the rows' writer or (writer 1) by std::to_chars.
template <class TNumber, class TWrite>
void WriteEach(benchmark::State& state, const std::vector<TNumber>& numbers, TWrite write)
{
    const bool standard = state.range(0) == 1;
    char text[Engine::MaxNumberChars];
    std::size_t bytes = 0;
    for (auto _ : state)
        for (const TNumber v : numbers) {
            char* const end
                = standard ? std::to_chars(text, text + sizeof text, v).ptr : write(text, v);
            bytes += static_cast<std::size_t>(end - text);
            benchmark::DoNotOptimize(text);
        }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(numbers.size()));
    benchmark::DoNotOptimize(bytes);
}

void BM_WriteReal(benchmark::State& state)
{
    std::vector<double> reals;
    std::uint64_t r = 1;
    for (int i = 0; i < 4096; ++i) {
        r = r * 6364136223846793005u + 1442695040888963407u; // a fixed sequence
        const double unit = static_cast<double>(r >> 11) / 9007199254740992.0; // [0, 1)
        reals.push_back(
            i % 8 == 7 ? static_cast<double>(r >> 40) / 20 : std::pow(10.0, 8 * unit - 5));
    }
    WriteEach(state, reals, [](char* p, double v) { return Engine::WriteReal(p, v); });
}
BENCHMARK(BM_WriteReal)->ArgName("writer")->Arg(0)->Arg(1);

void BM_WriteWhole(benchmark::State& state)
{
    std::vector<std::int64_t> wholes;
    std::uint64_t r = 1;
    for (int i = 0; i < 4096; ++i) {
        r = r * 6364136223846793005u + 1442695040888963407u; // a fixed sequence
        const auto bits = static_cast<std::int64_t>(r >> 33);
        switch (i % 4) {
        case 0:
            wholes.push_back(bits % 100);
            break;
        case 1:
            wholes.push_back(bits % 1000 - 50);
            break;
        default:
            wholes.push_back(bits % 2'000'000);
            break;
        }
    }
    WriteEach(state, wholes, [](char* p, std::int64_t v) { return Engine::WriteWhole(p, v); });
}
BENCHMARK(BM_WriteWhole)->ArgName("writer")->Arg(0)->Arg(1);

} // namespace
