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
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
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
        10001, 99999, 100000, 100001, 999999, 1000000, 1234567, 9999999, 10000000, 10203040,
        99999999, 100000000, 123456789, -1, -10, -100, -999, -1000, -9999, -10000, -99999999,
        -100000000, std::numeric_limits<std::int64_t>::max(),
        std::numeric_limits<std::int64_t>::min() };
    for (const std::int64_t v : cases) {
        std::string text;
        Engine::AppendWhole(text, v);
        EXPECT_EQ(text, std::to_string(v)) << v;
    }
}

std::string RealText(double v)
{
    char text[Engine::MaxNumberChars];
    return { text, Engine::WriteReal(text, v) };
}

std::string StandardText(double v)
{
    char text[64];
    return { text, std::to_chars(text, text + sizeof text, v).ptr };
}

// A fixed sequence of 64-bit numbers (splitmix64).
struct TSplitMix {
    std::uint64_t State;
    std::uint64_t operator()()
    {
        std::uint64_t z = (State += 0x9e3779b97f4a7c15u);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        return z ^ (z >> 31);
    }
};

// Compares the writer's text for each real with the standard library's, reporting the first
// few that differ.
struct TAgainstStandard {
    std::size_t Checked = 0, Differ = 0;
    void operator()(double v)
    {
        ++Checked;
        const std::string ours = RealText(v), standard = StandardText(v);
        if (ours != standard && ++Differ <= 10)
            ADD_FAILURE() << standard << " written as " << ours;
    }
};

// 10^k for k from `least` to `most` and `count` doubles either side of each, from it on.
template <class TCheck> void CheckNextToPowersOfTen(TCheck& check, int least, int most, int count)
{
    for (int k = least; k <= most; ++k) {
        double below = std::pow(10.0, k), above = below;
        for (int i = 0; i < count; ++i) {
            check(below);
            check(above);
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, std::numeric_limits<double>::infinity());
        }
    }
}

// Reals in each form the writer puts together itself, and at its bounds, worked out by hand.
TEST(Engine, RealsAreTheShortestDecimalThatReadsBack)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        { 0.1, "0.1" }, // 17 digits of the double: 0.10000000000000001
        { 0.05, "0.05" },
        { 12555.95, "12555.95" },
        { 1.0 / 3, "0.3333333333333333" }, // 16 digits
        { 2.0 / 3, "0.6666666666666666" }, // the nearest 16 digits round down
        { 0.1 + 0.2, "0.30000000000000004" }, // 17 digits
        { 779.9996323299848, "779.9996323299848" },
        { 123456789012345.6, "123456789012345.6" },
        { 120.0, "120" }, // fixed: "120" is shorter than "1.2e+02"
        { 100000.0, "1e+05" }, // scientific is shorter than "100000"
        { 123456.0, "123456" },
        { 0.001, "0.001" }, // a tie of lengths goes to fixed
        { 0.0001, "1e-04" },
        { 0.00012, "0.00012" }, // tie
        { 0.00010693364307222625, "0.00010693364307222625" }, // tie, 17 digits
        { 9.58255746607904e-06, "9.58255746607904e-06" },
        { 1.5e-06, "1.5e-06" },
        { 0.9999999999999999, "0.9999999999999999" }, // just below a power of ten
        { 1.0000000000000002, "1.0000000000000002" }, // just above
        { 999999999999999.9, "999999999999999.9" }, // past the exact range
        { 0.5, "0.5" }, // powers of two
        { 1024.0, "1024" },
        { -0.05, "-0.05" },
        { -9.58255746607904e-06, "-9.58255746607904e-06" },
        { 0.0, "0" },
        { -0.0, "-0" },
        { 5e-324, "5e-324" },
        { 1e300, "1e+300" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(RealText(c.value), c.text) << c.text;
}

// The writer's text for a spread of reals over the range it works out itself and past both of
// its ends, against the standard library's shortest form: random significands at every
// binary exponent, the neighbours of the powers of ten, quotients of small whole numbers
// (means) and decimals of 1 to 17 digits.
TEST(Engine, RealsAreWrittenAsTheStandardLibraryWritesThem)
{
    TSplitMix next { 0x9e3779b97f4a7c15u };
    TAgainstStandard check;
    for (int exponent = 1023 - 25; exponent <= 1023 + 55; ++exponent)
        for (int i = 0; i < 4000; ++i) {
            const std::uint64_t r = next();
            check(std::bit_cast<double>((r & ((std::uint64_t { 1 } << 52) - 1))
                | (static_cast<std::uint64_t>(exponent) << 52) | (r >> 63 << 63)));
        }
    CheckNextToPowersOfTen(check, -8, 17, 40);
    for (int sum = 1; sum <= 2000; ++sum)
        for (int count = 1; count <= 64; ++count)
            check(static_cast<double>(sum) / count);
    for (int i = 0; i < 100000; ++i) {
        const std::uint64_t r = next();
        std::uint64_t most = 10;
        for (std::uint64_t digits = r >> 40 & 15; digits != 0; --digits)
            most *= 10;
        const std::string text = std::to_string(r % most) + "e"
            + std::to_string(static_cast<int>(r >> 58) - 40);
        double v = 0.0;
        std::from_chars(text.data(), text.data() + text.size(), v);
        check(v);
    }
    EXPECT_EQ(check.Differ, 0u) << "of " << check.Checked;
}

// Where the writer's own method has edges, against the standard library: every binary
// exponent of a normal double at its power of two, that power's neighbours, the largest
// significand and a few others; the powers of ten over the whole range and their neighbours;
// the ends of the normal range; ties between two shortest decimals (odd multiples of small
// powers of two, which the scaled value hits exactly); and whole numbers past 2^53, whose
// fixed notation is their exact value.
TEST(Engine, RealsAtTheEdgesOfTheMethodAreWrittenAsTheStandardLibraryWritesThem)
{
    TSplitMix next { 0x2545f4914f6cdd1du };
    TAgainstStandard against;
    const auto check = [&against](double v) {
        against(v);
        against(-v);
    };
    constexpr std::uint64_t significand = (std::uint64_t { 1 } << 52) - 1;
    for (std::uint64_t exponent = 1; exponent <= 2046; ++exponent) {
        const std::uint64_t power = exponent << 52;
        for (const std::uint64_t field : { std::uint64_t { 0 }, std::uint64_t { 1 },
                 std::uint64_t { 2 }, significand, significand - 1, next() & significand,
                 next() & significand, next() & significand })
            check(std::bit_cast<double>(power | field));
        check(std::bit_cast<double>(power - 1)); // the largest of the exponent below
    }
    CheckNextToPowersOfTen(check, -307, 308, 4);
    check(std::numeric_limits<double>::min());
    check(std::numeric_limits<double>::max());
    check(std::numeric_limits<double>::denorm_min());
    check(std::nextafter(std::numeric_limits<double>::min(), 0.0)); // the largest subnormal
    for (int j = 1; j <= 60; ++j)
        for (int i = 0; i < 200; ++i) {
            const std::uint64_t odd = (next() >> (11 + (i % 40))) | 1;
            check(std::ldexp(static_cast<double>(odd), -j));
        }
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t r = next();
        check(static_cast<double>((r >> 8) + (std::uint64_t { 1 } << 53)));
        check(static_cast<double>(r >> (r & 15)));
    }
    EXPECT_EQ(against.Differ, 0u) << "of " << against.Checked;
}

// Ties between the two nearest shortest decimals go to the even one, and a decimal that only
// the midpoint between two doubles could read back is no candidate: worked out by hand.
TEST(Engine, RealsAtTiesAndMidpointsAreTheNearestShortestDecimal)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        // 1 + 2^-17 = 1.00000762939453125: 17 digits end in a tie, to the even 2.
        { 1.0 + 1.0 / 131072, "1.0000076293945312" },
        // 1 + 3 2^-17 = 1.00002288818359375: to the even 8.
        { 1.0 + 3.0 / 131072, "1.0000228881835938" },
        // 2^53 + 2, odd significand: the midpoints to its neighbours, 9007199254740993 and
        // ...995, read back to those (the even ones), so the shortest is the value itself.
        { 9007199254740994.0, "9007199254740994" },
        // 2^54: the midpoint below it is 2^54 - 1, above it 2^54 + 2.
        { 18014398509481984.0, "18014398509481984" },
        // 2^-1 and 2^-1074 and a whole power of ten, exactly.
        { 0.5, "0.5" },
        { 1e22, "1e+22" },
        { 1e23, "1e+23" }, // the double is 99999999999999991611392
        { 5e-324, "5e-324" },
        { 2.2250738585072014e-308, "2.2250738585072014e-308" }, // the least normal double
        { 1.7976931348623157e308, "1.7976931348623157e+308" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(RealText(c.value), c.text) << c.text;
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
        { "whole numbers at each length", "",
            { std::int64_t { 9 }, std::int64_t { 10 }, std::int64_t { 99 }, std::int64_t { 100 },
                std::int64_t { 999 }, std::int64_t { 1000 }, std::int64_t { -1 } },
            "9,10,99,100,999,1000,-1\n" },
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
