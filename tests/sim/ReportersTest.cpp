// The runner's reporters: chosen columns, event counts over --every, summary columns and the
// agent table, checked against the runner's other outputs.
#include "SimHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

namespace {

std::vector<std::int64_t> Numbers(const std::string& line)
{
    std::vector<std::int64_t> numbers;
    for (const auto& field : Fields(line))
        numbers.push_back(std::stoll(field));
    return numbers;
}

// Naming the default columns gives the bytes the runner gave before columns could be chosen.
TEST(Reporters, TheDefaultColumnsNamedGiveTheSameBytes)
{
    struct Case {
        std::vector<std::string> args;
        const char* columns;
    };
    const Case cases[] = {
        { { "--seed", "4", "--steps", "50", "--every", "3" },
            "step,step_count,avg_age,avg_health,life_level" },
        { { "--seed", "4", "--steps", "20", "--food-gain", "0,30" },
            "step,step_count,avg_age,avg_health,life_level" },
        { { "--seed", "4", "--steps", "80", "--food-gain", "0:50:25", "--summary" },
            "avg_age,avg_health,life_level" },
    };
    for (const auto& c : cases) {
        const Result plain = RunSim(c.args);
        ASSERT_EQ(plain.status, 0) << plain.err;
        EXPECT_TRUE(RunSim(With(c.args, { "--columns", c.columns })).out == plain.out) << c.columns;
    }
}

TEST(Reporters, HeadersCarryTheKeysThenTheChosenColumns)
{
    const std::string keys = "run,seed,food_gain,win_prize,lost_prize,";
    struct Case {
        std::vector<std::string> args;
        std::string header;
        std::size_t lines;
    };
    const Case cases[] = {
        { { "--columns", "births,step" }, "births,step", 12 },
        { { "--columns", "sd_centre_pull,min_age", "--runs", "2" }, keys + "sd_centre_pull,min_age",
            1 + 2 * 11 },
        { { "--summary", "--columns", "births,max_age" },
            keys + "births,max_age,mean_life_level,max_life_level,births", 2 },
        { { "--agents" }, "step,flitter,x,y,health,age,strength,food_pull,centre_pull,id,generation",
            1 + 11 * 20 },
        { { "--agents", "--every", "5", "--food-gain", "0,10" },
            keys + "step,flitter,x,y,health,age,strength,food_pull,centre_pull,id,generation", 1 + 2 * 3 * 20 },
    };
    for (const auto& c : cases) {
        const Result r = RunSim(With({ "--seed", "2", "--steps", "10" }, c.args));
        ASSERT_EQ(r.status, 0) << r.err;
        const auto lines = Lines(r.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], c.header);
        EXPECT_EQ(lines.size(), c.lines) << c.header;
        for (const auto& line : lines)
            EXPECT_EQ(Fields(line).size(), Fields(c.header).size()) << line;
    }
}

// With --every 3 an event column counts the events of all three steps since the previous row:
// the rows of every step, added up in threes, give it. A summary gives the totals, and its own
// births column (which counts the flitters of age 1 after each step) agrees with them.
TEST(Reporters, EventColumnsCountEveryStepSinceThePreviousRow)
{
    const std::vector<std::string> run
        = { "--seed", "5", "--food-gain", "20", "--win-prize", "5", "--steps", "60" };
    const std::vector<std::string> columns
        = { "--columns", "step,births,meals,contests,regrown,max_age" };
    const auto everyStep = Lines(RunSim(With(run, columns)).out);
    const auto everyThird = Lines(RunSim(With(With(run, columns), { "--every", "3" })).out);
    ASSERT_EQ(everyStep.size(), 62u);
    ASSERT_EQ(everyThird.size(), 22u);
    EXPECT_EQ(everyThird[1], "0,0,0,0,0,1");

    std::vector<std::int64_t> totals(4, 0);
    for (std::size_t k = 1; k < everyThird.size(); ++k) {
        const auto row = Numbers(everyThird[k]);
        const std::size_t step = static_cast<std::size_t>(row[0]);
        ASSERT_EQ(step, 3 * (k - 1));
        std::vector<std::int64_t> sums(4, 0);
        for (std::size_t s = step - 2; step > 0 && s <= step; ++s) {
            const auto one = Numbers(everyStep[1 + s]);
            for (int e = 0; e < 4; ++e)
                sums[e] += one[1 + e];
        }
        for (int e = 0; e < 4; ++e) {
            EXPECT_EQ(row[1 + e], sums[e]) << "step " << step << " column " << 1 + e;
            totals[e] += row[1 + e];
        }
        EXPECT_EQ(row[5], Numbers(everyStep[1 + step])[5]) << "max_age at step " << step;
    }
    // The world is busy enough that every kind of event happens.
    for (int e = 0; e < 4; ++e)
        EXPECT_GT(totals[e], 0) << "column " << 1 + e;

    const Result summary
        = RunSim(With(run, { "--summary", "--columns", "births,meals,contests,regrown" }));
    ASSERT_EQ(summary.status, 0) << summary.err;
    const auto lines = Lines(summary.out);
    ASSERT_EQ(lines.size(), 2u);
    const auto fields = Fields(lines[1]);
    ASSERT_EQ(fields.size(), 5u + 4 + 3);
    for (int e = 0; e < 4; ++e)
        EXPECT_EQ(std::stoll(fields[5 + e]), totals[e]) << "column " << 5 + e;
    EXPECT_EQ(std::stoll(fields[11]), totals[0]);
}

// The agent table holds the trace's flitters, field for field and in the same order.
TEST(Reporters, AgentsAreTheFlittersOfTheTrace)
{
    const std::vector<std::string> sweep
        = { "--seed", "9", "--food-gain", "0,30", "--steps", "12", "--every", "4" };
    const Result agents = RunSim(With(sweep, { "--agents" }));
    const Result trace = RunSim(With(sweep, { "--trace" }));
    ASSERT_EQ(agents.status, 0) << agents.err;
    ASSERT_EQ(trace.status, 0) << trace.err;
    const std::regex keys(R"re(^\{"run": (\d+), "seed": (\d+), "food_gain": (-?\d+), )re"
                          R"re("win_prize": (-?\d+), "lost_prize": (-?\d+), "step": (\d+),)re");
    const std::regex flitter(R"re(\{"x": (-?\d+), "y": (-?\d+), "health": (-?\d+), )re"
                             R"re("age": (-?\d+), "strength": ([^,]+), "food_pull": ([^,]+), )re"
                             R"re("centre_pull": ([^,}]+)\})re");
    std::vector<std::string> expected;
    for (const auto& line : Lines(trace.out)) {
        std::smatch k;
        ASSERT_TRUE(std::regex_search(line, k, keys)) << line.substr(0, 120);
        std::string lead;
        for (std::size_t i = 1; i <= 6; ++i)
            lead += k[i].str() + ",";
        int number = 0;
        for (auto m = std::sregex_iterator(line.begin(), line.end(), flitter);
             m != std::sregex_iterator(); ++m) {
            std::string row = lead + std::to_string(++number);
            for (std::size_t i = 1; i <= 7; ++i) {
                row += ',';
                row += (*m)[i].str();
            }
            expected.push_back(row);
        }
        EXPECT_EQ(number, 20) << line.substr(0, 120);
    }
    auto rows = Lines(agents.out);
    ASSERT_FALSE(rows.empty());
    rows.erase(rows.begin());
    // The trace does not show the individuals: id and generation, the last two columns, are
    // 1 to 20 and 0 for the set-up's flitters.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto id = rows[i].rfind(',', rows[i].rfind(',') - 1);
        if (i % 80 < 20) {
            EXPECT_EQ(rows[i].substr(id), "," + std::to_string(i % 20 + 1) + ",0") << rows[i];
        }
        rows[i].erase(id);
    }
    EXPECT_EQ(expected.size(), 2u * 4 * 20);
    EXPECT_TRUE(rows == expected);
}

// --output holds the same bytes as stdout, for the agent table and for chosen columns.
TEST(Reporters, TheOutputFileHoldsWhatStdoutWouldShow)
{
    const std::vector<std::vector<std::string>> modes
        = { { "--agents", "--every", "4" }, { "--columns", AllColumns, "--every", "3" } };
    for (const auto& mode : modes) {
        const auto args = With({ "--seed", "11", "--food-gain", "0,40", "--steps", "30" }, mode);
        TTempDir dir;
        const Result plain = RunSim(args);
        const Result file = RunSim(With(args, { "--output", dir / "rows.csv", "--jobs", "3" }));
        ASSERT_EQ(file.status, 0) << file.err;
        EXPECT_EQ(file.out, "");
        EXPECT_FALSE(plain.out.empty());
        EXPECT_TRUE(ReadFile(dir / "rows.csv") == plain.out) << mode[0];
    }
}

// Every trait statistic of a long run stays a finite number that reads back, and an sd is
// never negative.
TEST(Reporters, TraitStatisticsAreFiniteNumbers)
{
    const Result r = RunSim({ "--seed", "42", "--food-gain", "20", "--steps", "20000", "--every",
        "500", "--columns",
        "mean_strength,sd_strength,mean_food_pull,sd_food_pull,mean_centre_pull,sd_centre_pull" });
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 42u);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto fields = Fields(lines[i]);
        ASSERT_EQ(fields.size(), 6u);
        for (std::size_t f = 0; f < fields.size(); ++f) {
            std::size_t used = 0;
            const double v = std::stod(fields[f], &used);
            EXPECT_EQ(used, fields[f].size()) << lines[i];
            EXPECT_TRUE(std::isfinite(v) && (f % 2 == 0 || v >= 0)) << lines[i];
        }
    }
}

} // namespace
