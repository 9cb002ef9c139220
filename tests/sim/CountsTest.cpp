// --flitters and --food: their values, their place in the run numbering and the keys, the
// garden they need, and the runs they give against the model stepped on its own.
#include "Options.h"
#include "SimHarness.h"

#include "Flitters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using V = std::vector<std::int32_t>;

// Counts the places where what occurs in text. The search goes on one character after each find,
// so overlapping matches count too: "aa" is found twice in "aaa".
std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(CountOptions, ValuesListsAndRangesExpandInTheOrderGiven)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        V flitters, food;
    };
    // A list keeps its order and its repeats, so 30,10,30 stays three values. A range includes its
    // stop when a step lands on it: 10:40:15 gives 10, 25 and 40. The largest food count needs 1 +
    // 1000000 + 1 cells, hence the large garden beside it.
    const Case cases[] = {
        { "defaults", {}, { 20 }, { 30 } },
        { "single values", { "--flitters", "2000", "--food", "3000", "--width", "3050" },
            { 2000 }, { 3000 } },
        { "the limits", { "--flitters", "1", "--food", "1000000", "--width", "10000", "--height",
                              "10000" },
            { 1 }, { 1000000 } },
        { "list keeps order", { "--flitters", "30,10,30" }, { 30, 10, 30 }, { 30 } },
        { "range", { "--food", "10:40:15" }, { 20 }, { 10, 25, 40 } },
    };
    for (const auto& c : cases) {
        const Sim::TOptions o = ParseArgs(c.args);
        EXPECT_EQ(o.Run.FlitterCounts, c.flitters) << c.name;
        EXPECT_EQ(o.Run.FoodCounts, c.food) << c.name;
    }
}

TEST(CountOptions, BadCountsAndGardensTooSmallAreRefusedAndWriteNothing)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* message; // all of the one line after "aflitters-sim: "
    };
    // The garden must have one cell more than flitters and food together. For lists the largest of
    // each are added, even where other pairs would fit: 5 + 12 + 1 is 18, but 50 + 12 + 1 is 63
    // and exceeds the 61 cells. With neither count given, 20 + 30 + 1 = 51 cells are needed and
    // the message leaves the counts out.
    const Case cases[] = {
        { "no flitters", { "--flitters", "0" },
            "--flitters takes a whole number from 1 to 1000000, a comma list of them or a range "
            "start:stop:step, not \"0\"" },
        { "too much food", { "--food", "1000001" },
            "--food takes a whole number from 1 to 1000000, a comma list of them or a range "
            "start:stop:step, not \"1000001\"" },
        { "not a number", { "--food", "many" },
            "--food takes a whole number from 1 to 1000000, a comma list of them or a range "
            "start:stop:step, not \"many\"" },
        { "a list with a bad item", { "--flitters", "5,-1" },
            "--flitters takes a whole number from 1 to 1000000, a comma list of them or a range "
            "start:stop:step, not \"5,-1\"" },
        // 40 + 20 + 1 cells are needed; 6 x 10 gives 60.
        { "garden one cell short", { "--flitters", "40", "--food", "20", "--width", "6",
                                         "--height", "10" },
            "--width and --height give a garden of 6 x 10 cells; it needs at least 61 cells for "
            "40 flitters and 20 food items" },
        // The largest of each list counts: 50 + 12 + 1.
        { "largest counts of the lists", { "--flitters", "5,50", "--food", "12,3", "--width",
                                               "61", "--height", "1" },
            "--width and --height give a garden of 61 x 1 cells; it needs at least 63 cells for "
            "50 flitters and 12 food items" },
        { "the default counts keep their message", { "--width", "10", "--height", "5" },
            "--width and --height give a garden of 10 x 5 cells; it needs at least 51 cells" },
    };
    TTempDir dir;
    for (const auto& c : cases) {
        // An output path is given so that a file opened before the options were checked would show
        // up in the directory. A refusal means status 2, nothing on standard output and a single
        // line on standard error.
        const Result r = RunSim(With(c.args, { "--steps", "3", "--output", dir / "out.csv" }));
        EXPECT_EQ(r.status, 2) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.err, std::string("aflitters-sim: ") + c.message + "\n") << c.name;
        EXPECT_TRUE(dir.Names().empty()) << c.name;
    }
    // Exactly 40 + 20 + 1 cells in a single row: the smallest garden accepted, which must also be
    // enough to set up and step the world.
    const Result fits = RunSim({ "--flitters", "40", "--food", "20", "--width", "61", "--height",
        "1", "--steps", "3", "--seed", "1" });
    EXPECT_EQ(fits.status, 0) << fits.err;
}

// Flitters outermost, then food, then food gain, then the repeats; the counts follow
// lost_prize among the keys.
TEST(CountSweeps, CountsAreTheOutermostLoopsAndJoinTheKeys)
{
    // Two values on each of four loops make 16 runs. Three jobs work on them, yet the rows must
    // come out in run order.
    const Result r = RunSim({ "--seed", "100", "--flitters", "3,4", "--food", "5,6",
        "--food-gain", "0,10", "--runs", "2", "--steps", "0", "--summary", "--jobs", "3" });
    ASSERT_EQ(r.status, 0) << r.err;
    std::string expected = "run,seed,food_gain,win_prize,lost_prize,flitters,food,avg_age,"
                           "avg_health,life_level,mean_life_level,max_life_level,births\n";
    // n is the run number and moves on with the innermost loop; the seed is 100 + n. Flitters 3,
    // food 6, gain 10, second repeat is run 4 + 2 + 1 = 7 with seed 107. With no steps taken the
    // rows show the world as set up: age 1, health 20, so life level 21 as last, mean and highest,
    // and no births.
    int n = 0;
    for (const int flitters : { 3, 4 })
        for (const int food : { 5, 6 })
            for (const int gain : { 0, 10 })
                for (int repeat = 0; repeat < 2; ++repeat, ++n)
                    expected += std::to_string(n) + "," + std::to_string(100 + n) + ","
                        + std::to_string(gain) + ",10,-10," + std::to_string(flitters) + ","
                        + std::to_string(food) + ",1,20,21,21,21,0\n";
    EXPECT_EQ(r.out, expected);

    // A list for food alone is enough to bring in the run, seed and parameter columns, and
    // flitters is then written too, with its single value of 20.
    const Result csv = RunSim({ "--seed", "1", "--food", "1,2", "--steps", "0" });
    EXPECT_EQ(csv.out,
        "run,seed,food_gain,win_prize,lost_prize,flitters,food,step,step_count,avg_age,"
        "avg_health,life_level\n"
        "0,1,0,10,-10,20,1,0,0,1,20,21\n"
        "1,2,0,10,-10,20,2,0,0,1,20,21\n");
    const Result trace = RunSim({ "--seed", "1", "--flitters", "2,1", "--food", "3", "--steps",
        "0", "--trace" });
    const auto lines = Lines(trace.out);
    ASSERT_EQ(lines.size(), 2u);
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // that the line begins with this text. What follows the step is left open.
    EXPECT_EQ(lines[0].rfind("{\"run\": 0, \"seed\": 1, \"food_gain\": 0, \"win_prize\": 10, "
                             "\"lost_prize\": -10, \"flitters\": 2, \"food\": 3, \"step\": 0",
                  0),
        0u)
        << lines[0];
    EXPECT_EQ(lines[1].rfind("{\"run\": 1, \"seed\": 2, \"food_gain\": 0, \"win_prize\": 10, "
                             "\"lost_prize\": -10, \"flitters\": 1, \"food\": 3, \"step\": 0",
                  0),
        0u)
        << lines[1];
}

// One value of each count: today's numbering, seeds, keys and rows.
TEST(CountSweeps, OneValueOfEachKeepsTheOutputAsItWas)
{
    // The sweeps cover rows, traces and summaries, with and without other lists, so that a count
    // key slipping into any of these forms would be noticed.
    const std::vector<std::string> sweeps[] = {
        { "--seed", "3", "--food-gain", "0,10", "--runs", "2", "--steps", "40" },
        { "--seed", "3", "--win-prize", "-5,5", "--steps", "20", "--trace" },
        { "--seed", "3", "--runs", "3", "--steps", "60", "--summary", "--food-gain", "50" },
        { "--seed", "8", "--steps", "100", "--every", "7" },
    };
    for (const auto& args : sweeps) {
        const Result plain = RunSim(args);
        // 20 and 30 are the default counts. Giving them outright must change nothing, because a
        // single value is not a sweep and adds no column.
        const Result counted = RunSim(With(args, { "--flitters", "20", "--food", "30" }));
        ASSERT_EQ(plain.status, 0) << plain.err;
        EXPECT_EQ(counted.out, plain.out) << args.back();
    }
}

// The runner's rows of a large world, against the model set up and stepped on its own with the
// scanning reference, and a trace that carries every flitter and food item.
TEST(CountSweeps, RowsAreThoseOfTheModelWorld)
{
    const Result r = RunSim({ "--seed", "9", "--flitters", "300", "--food", "500", "--width",
        "200", "--height", "150", "--food-gain", "20", "--steps", "40" });
    ASSERT_EQ(r.status, 0) << r.err;
    // The seed, garden and parameters have to be in place before InitPopulation, which sets the
    // world up from them. The prizes of 10 and -10 are the values the runner uses when none are
    // given.
    Flitters::TWorld w(300, 500);
    w.Random.Seed(9);
    w.FieldWidth = 200;
    w.FieldHeight = 150;
    w.FoodGain = 20;
    w.WinPrize = 10;
    w.LostPrize = -10;
    Flitters::InitPopulation(w, Flitters::TIndexKind::Scanning);
    std::string expected = "step,step_count,avg_age,avg_health,life_level\n";
    // Step 0 is the world as set up, so its row is written before any step is taken and 40 steps
    // give 41 rows.
    for (int step = 0; step <= 40; ++step) {
        if (step > 0)
            Flitters::StepPopulation(w, Flitters::TIndexKind::Scanning);
        // The life level is the sum of the two whole-number averages as printed, so it must be
        // formed from them here and not averaged afresh over the flitters.
        const std::int64_t age = Flitters::AverageAge(w), health = Flitters::AverageHealth(w);
        expected += std::to_string(step) + "," + std::to_string(w.StepCount) + ","
            + std::to_string(age) + "," + std::to_string(health) + ","
            + std::to_string(age + health) + "\n";
    }
    EXPECT_EQ(r.out, expected);

    const Result trace = RunSim({ "--seed", "2", "--flitters", "7", "--food", "11", "--steps",
        "3", "--trace" });
    const auto lines = Lines(trace.out);
    // Steps 0 to 3 give four lines.
    ASSERT_EQ(lines.size(), 4u);
    for (const auto& line : lines) {
        // The key "strength" stands once for each flitter and "amount" once for each food item.
        // The quotes belong to the search text, so a longer key containing the word is not
        // counted.
        EXPECT_EQ(Count(line, "\"strength\""), 7u) << line;
        EXPECT_EQ(Count(line, "\"amount\""), 11u) << line;
    }
}

} // namespace
