// How fast the long tables are written: the agent table (a row a flitter after every step) and
// the phylogeny table's living (a row an individual at a run's end) of the million-flitter
// world, 1,000,000 flitters and 1,000,000 food items in 10000 x 10000, written to /dev/null.
// Between iterations the world takes a step (not timed), so the agent table sees the births of
// a step as a run does. bytes_per_second: the rows' bytes over the time to format and write
// them on one thread, in its CPU time (a busy machine takes the core away now and then).
#include "Flitters.h"
#include "Lineage.h"
#include "Plan.h"
#include "RunConfig.h"
#include "RunRows.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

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

} // namespace
