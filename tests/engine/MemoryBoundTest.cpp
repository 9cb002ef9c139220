// A sweep's memory bound holds its workers' worlds as well as its rows.
#include "Plan.h"
#include "RunConfig.h"
#include "Scheduler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

Engine::TRunConfig Garden(std::int32_t side, std::int32_t flitters = 20, std::int32_t food = 30)
{
    Engine::TRunConfig config;
    config.Seed = 4;
    config.Steps = 2;
    config.Runs = 6;
    config.Width = config.Height = side;
    config.FlitterCounts = { flitters };
    config.FoodCounts = { food };
    config.Report = Engine::TReport::Summary;
    return config;
}

Engine::TRunConfig Trace(Engine::TRunConfig config)
{
    config.Report = Engine::TReport::Trace;
    return config;
}

Engine::TRunConfig Agents(Engine::TRunConfig config)
{
    config.Report = Engine::TReport::Agents;
    return config;
}

TEST(MemoryBound, WorkersAreAsManyAsTheirWorldsLeaveRoomFor)
{
    struct Case {
        const char* name;
        Engine::TRunConfig config;
        unsigned jobs;
        std::size_t memory;
        unsigned expected;
    };
    constexpr std::size_t MiB = std::size_t { 1 } << 20;
    const Case cases[] = {
        // 2 MiB worlds (a bit a cell) and 256 MiB of rows in 1 TiB.
        { "room for all", Garden(4094), 500, MiB << 20, 500 },
        // The rows of one worker's window alone take 32 MiB.
        { "room for one", Garden(4094), 500, 40 * MiB, 1 },
        // A million of each: 52 MB of slots, 56 MB of individuals, 128 MB of index and 12.5 MB
        // of bits, 237 MiB a world; with some 258 MiB of rows, 4 GiB hold 16 of them.
        { "large worlds", Garden(10000, 1000000, 1000000), 100, 4096 * MiB, 16 },
        // The same worlds, 20 workers asked in 12 GiB. End-of-run rows cost next to nothing:
        // all 20 fit.
        { "summaries of large worlds", Garden(10000, 1000000, 1000000), 20, 12288 * MiB, 20 },
        // A trace row holds a whole world, up to 200 bytes a flitter and 64 a food item, and
        // 416 bytes of keys: 251.8 MiB, and four of them on their way per worker (one being
        // filled, twice for a moment as it grows, and one over the limit of each of its two
        // runs of the window) beside its 237 MiB world make 1244.1 MiB a worker; 9 of them
        // and the 257 MiB window fit in 12 GiB, 10 do not.
        { "traces of large worlds", Trace(Garden(10000, 1000000, 1000000)), 20, 12288 * MiB, 9 },
        // An agent row for each flitter, handed on a 64 KiB chunk at a time and appended in
        // 16 KiB blocks: 80 KiB a report, four of them on their way, and the 96-byte text of
        // each slot's traits, 91.6 MiB, beside the world make 328.9 MiB a worker. With the
        // window's 256 MiB and a 80 KiB chunk each, 12 workers take 4203.4 MiB, 11 take
        // 3874.4 MiB of the 4 GiB.
        { "agents of large worlds", Agents(Garden(10000, 1000000, 1000000)), 20, 4096 * MiB, 11 },
    };
    for (const auto& c : cases) {
        Engine::TSchedule schedule;
        schedule.Jobs = c.jobs;
        schedule.MemoryBytes = c.memory;
        EXPECT_EQ(Engine::WorkersWithinMemory(c.config, schedule), c.expected) << c.name;
    }
    // The runner's own case: 4094 x 4094 gardens and 500 workers fit this machine's bound.
    Engine::TSchedule jobs500;
    jobs500.Jobs = 500;
    EXPECT_EQ(Engine::WorkersWithinMemory(Garden(4094), jobs500), 500u);
}

class TNotices final : public Engine::TPoll {
public:
    bool StopRequested() override { return false; }
    void Notice(const std::string& line) override { Lines.push_back(line); }
    std::vector<std::string> Lines;
};

TEST(MemoryBound, ASweepWithFewerWorkersSaysSoAndWritesTheSameRows)
{
    Engine::TStringSink one;
    TNotices quiet;
    Engine::TSchedule single;
    single.Jobs = 1;
    ASSERT_EQ(
        Engine::RunSweep(Garden(1000), one, quiet, single).Status, Engine::TSweepResult::Done);
    EXPECT_TRUE(quiet.Lines.empty());

    Engine::TStringSink bounded;
    TNotices told;
    Engine::TSchedule tight;
    tight.Jobs = 8;
    tight.MemoryBytes = std::size_t { 40 } << 20;
    ASSERT_EQ(
        Engine::RunSweep(Garden(1000), bounded, told, tight).Status, Engine::TSweepResult::Done);
    EXPECT_EQ(bounded.Text, one.Text);
    ASSERT_EQ(told.Lines.size(), 1u);
    EXPECT_EQ(told.Lines[0],
        "1 workers instead of 8: each worker needs up to 1 MiB for its world and rows, and the "
        "sweep's memory bound is 40 MiB");
}

} // namespace
