// The engine driven directly: a configuration in, rows out through a sink, a stop through the
// poll, and the columns a row reports chosen by name.
#include "CsvRows.h"
#include "NumberText.h"
#include "Observation.h"
#include "Plan.h"
#include "RunConfig.h"
#include "Scheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Three runs of no steps: every flitter starts at age 1 with health 20.
Engine::TRunConfig ThreeRunsAtSetUp()
{
    Engine::TRunConfig config;
    config.Seed = 5;
    config.Steps = 0;
    config.Runs = 3;
    return config;
}

TEST(Engine, ASweepWritesItsRowsIntoAStringOrAFunction)
{
    const std::string expected
        = "run,seed,food_gain,win_prize,lost_prize,step,step_count,avg_age,avg_health,life_level\n"
          "0,5,0,10,-10,0,0,1,20,21\n"
          "1,6,0,10,-10,0,0,1,20,21\n"
          "2,7,0,10,-10,0,0,1,20,21\n";
    Engine::TStringSink text;
    Engine::TRunToEnd poll;
    EXPECT_EQ(Engine::RunSweep(ThreeRunsAtSetUp(), text, poll).Status, Engine::TSweepResult::Done);
    EXPECT_EQ(text.Text, expected);

    std::string pieces;
    Engine::TCallbackSink each([&](std::string_view rows) { pieces += rows; });
    Engine::TSchedule schedule;
    schedule.Jobs = 3;
    EXPECT_EQ(Engine::RunSweep(ThreeRunsAtSetUp(), each, poll, schedule).Status,
        Engine::TSweepResult::Done);
    EXPECT_EQ(pieces, expected);
}

// Stops once the header and at least one row were written; the rows are counted by the sink's
// thread, the poll is asked from every thread.
class TStopAfterARow final : public Engine::TPoll {
public:
    bool StopRequested() override { return Lines.load() >= 2; }
    std::atomic<std::size_t> Lines { 0 };
};

TEST(Engine, APollStopsTheSweepOnAWholeRow)
{
    Engine::TRunConfig config;
    config.Seed = 1;
    config.Steps = 1000000;
    config.Runs = 4;
    TStopAfterARow poll;
    std::string text;
    Engine::TCallbackSink sink([&](std::string_view rows) {
        text += rows;
        for (const char c : rows)
            poll.Lines += c == '\n';
    });
    Engine::TSchedule schedule;
    schedule.Jobs = 2;
    schedule.ChunkBytes = 1;
    const Engine::TSweepResult result = Engine::RunSweep(config, sink, poll, schedule);
    EXPECT_EQ(result.Status, Engine::TSweepResult::Stopped);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.rfind("run,seed,food_gain,win_prize,lost_prize,step,", 0), 0u);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_LT(text.size(), 1u << 20);
}

// A sink that fails ends the sweep with its message; one that runs out of memory says so.
TEST(Engine, ASinkThatFailsEndsTheSweepWithItsMessage)
{
    struct Case {
        const char* name;
        bool outOfMemory;
        bool agents; // a row a flitter, handed on a chunk at a time
        int failing; // the write that fails: the header is the first
        const char* error;
    };
    const Case cases[] = {
        { "an error", false, false, 2, "the disk is on fire" },
        { "no memory", true, false, 2, "out of memory for the output being written" },
        // 3000 flitters' rows are about 100 KB a step: the third write is a chunk of the first
        // step's rows, the rows of step 1 still being written.
        { "an error inside a step's rows", false, true, 3, "the disk is on fire" },
    };
    for (const auto& c : cases) {
        int writes = 0;
        Engine::TCallbackSink sink([&](std::string_view) {
            if (++writes >= c.failing) {
                if (c.outOfMemory)
                    throw std::bad_alloc();
                throw std::runtime_error("the disk is on fire");
            }
        });
        Engine::TRunToEnd poll;
        Engine::TRunConfig config = ThreeRunsAtSetUp();
        config.Steps = 100;
        if (c.agents) {
            config.Report = Engine::TReport::Agents;
            config.FlitterCounts = config.FoodCounts = { 3000 };
            config.Width = config.Height = 200;
            config.Steps = 3;
        }
        Engine::TSchedule schedule;
        schedule.ChunkBytes = 4096;
        const Engine::TSweepResult result = Engine::RunSweep(config, sink, poll, schedule);
        EXPECT_EQ(result.Status, Engine::TSweepResult::Failed) << c.name;
        EXPECT_EQ(result.Error, c.error) << c.name;
        EXPECT_EQ(writes, c.failing) << c.name << ": no write after the failed one";
    }
}

TEST(Engine, AConfigurationThatCannotRunIsRefusedBeforeAnyRow)
{
    using TChange = void (*)(Engine::TRunConfig&);
    struct Case {
        const char* name;
        TChange change;
    };
    const Case cases[] = {
        { "every 0", [](Engine::TRunConfig& c) { c.Every = 0; } },
        { "no food gain", [](Engine::TRunConfig& c) { c.FoodGains.clear(); } },
        { "no lost prize", [](Engine::TRunConfig& c) { c.LostPrizes.clear(); } },
        { "no repeats", [](Engine::TRunConfig& c) { c.Runs = 0; } },
        { "shard index past its count",
            [](Engine::TRunConfig& c) {
                c.Shard = { 2, 2 };
            } },
        { "shard count 0",
            [](Engine::TRunConfig& c) {
                c.Shard = { 0, 0 };
            } },
        { "garden of 50 cells", [](Engine::TRunConfig& c) { c.Width = 10, c.Height = 5; } },
        { "garden of no width", [](Engine::TRunConfig& c) { c.Width = 0; } },
        { "more than 10^9 runs", [](Engine::TRunConfig& c) { c.Runs = Engine::MaxRuns + 1; } },
        { "food gain 51",
            [](Engine::TRunConfig& c) {
                c.FoodGains = { 0, 51 };
            } },
        { "food gain -1", [](Engine::TRunConfig& c) { c.FoodGains = { -1 }; } },
        { "win prize 26", [](Engine::TRunConfig& c) { c.WinPrizes = { 26 }; } },
        { "lost prize -26", [](Engine::TRunConfig& c) { c.LostPrizes = { -26 }; } },
        { "garden 10001 wide", [](Engine::TRunConfig& c) { c.Width = 10001; } },
        { "garden 10001 high", [](Engine::TRunConfig& c) { c.Height = 10001; } },
        { "flitter count 0", [](Engine::TRunConfig& c) { c.FlitterCounts = { 0 }; } },
        { "food count 1000001", [](Engine::TRunConfig& c) { c.FoodCounts = { 1000001 }; } },
    };
    for (const auto& c : cases) {
        Engine::TRunConfig config;
        c.change(config);
        Engine::TStringSink sink;
        Engine::TRunToEnd poll;
        EXPECT_THROW(Engine::RunSweep(config, sink, poll), Engine::TConfigError) << c.name;
        EXPECT_EQ(sink.Text, "") << c.name;
    }
}

// The ends of each range are taken, and a refusal names the range.
TEST(Engine, TheSettingsRangesAreCheckedAtTheirEnds)
{
    Engine::TRunConfig config;
    config.FoodGains = { 0, 50 };
    config.WinPrizes = { -25, 25 };
    config.LostPrizes = { 25, -25 };
    config.Width = 10000;
    config.Height = 1;
    config.FlitterCounts = { 1, 20 };
    EXPECT_NO_THROW(Engine::CheckConfig(config));
    config.WinPrizes = { -25, 25, 30 };
    try {
        Engine::CheckConfig(config);
        ADD_FAILURE() << "a win prize of 30 was taken";
    } catch (const Engine::TConfigError& e) {
        EXPECT_STREQ(e.what(), "run configuration: every win prize must be from -25 to 25");
    }
}

// Columns are reported in the order asked for; an unknown one is refused.
TEST(Engine, AnObservationReportsTheColumnsAskedFor)
{
    Engine::TRunConfig config = ThreeRunsAtSetUp();
    const Engine::TPlan plan(config);
    const Flitters::TWorld world = Engine::MakeWorld(config, plan[0]);
    Engine::TObservation observation({ "life_level", "step", "avg_health" });
    std::vector<Engine::TValue> values;
    observation.Take(world, 7, values);
    EXPECT_EQ(values,
        (std::vector<Engine::TValue> {
            std::int64_t { 21 }, std::int64_t { 7 }, std::int64_t { 20 } }));
    EXPECT_EQ(Engine::Csv::Header(observation.Names(), false), "life_level,step,avg_health\n");
    EXPECT_THROW(Engine::TObservation({ "step", "lifelevel" }), std::invalid_argument);
}

// Whole numbers at each bound of the writer's short forms and of the general one, against the
// standard library's decimal text.
TEST(Engine, WholeNumbersAtEachLengthAreTheirDecimals)
{
    const std::int64_t cases[] = { 0, 9, 10, 99, 100, 101, 999, 1000, 1001, 4096, 9999, 10000,
        10001, 99999, 100000, -1, -10, -100, -999, -1000, -9999, -10000,
        std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min() };
    for (const std::int64_t v : cases) {
        std::string text;
        Engine::AppendWhole(text, v);
        EXPECT_EQ(text, std::to_string(v)) << v;
    }
}

TEST(Engine, CsvRowsWriteWholeNumbersAndShortestReals)
{
    struct Case {
        const char* name;
        std::string keys;
        std::vector<Engine::TValue> values;
        std::string line;
    };
    const std::vector<Engine::TValue> many(60, Engine::TValue { 0.1 });
    std::string manyLine;
    for (int i = 0; i < 60; ++i)
        manyLine += i ? ",0.1" : "0.1";
    const Case cases[] = {
        { "whole numbers", "", { std::int64_t { -3 }, std::int64_t { 0 } }, "-3,0\n" },
        { "reals", "", { 0.5, 1e300, 1.0 / 3 }, "0.5,1e+300,0.3333333333333333\n" },
        { "keys first", "1,2,", { std::int64_t { 9 } }, "1,2,9\n" },
        { "keys alone", "1,2,", {}, "1,2\n" },
        { "more than the stack buffer holds", "", many, manyLine + "\n" },
        { "the extremes", "",
            { std::numeric_limits<std::int64_t>::min(), std::numeric_limits<double>::max() },
            "-9223372036854775808,1.7976931348623157e+308\n" },
    };
    for (const auto& c : cases) {
        std::string out = "before\n";
        Engine::Csv::AppendRow(out, c.keys, c.values);
        EXPECT_EQ(out, "before\n" + c.line) << c.name;
    }
}

} // namespace
