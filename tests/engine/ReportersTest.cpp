// Chosen columns, the model-level reporters and the agent table on hand-made worlds, with every
// expected value worked out by hand (the arithmetic is in the comments).
#include "Columns.h"
#include "CsvRows.h"
#include "Observation.h"
#include "Plan.h"
#include "RunRows.h"
#include "TextLines.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace Engine;
using Flitters::TRandom;
using Flitters::TWorld;

constexpr double Max = std::numeric_limits<double>::max();

// A 400 x 400 garden whose slots are parked 9 cells apart, out of each other's reach: the
// flitters from (200, 200), the food from (300, 300). Pulls are 0, so nobody moves.
TWorld ParkedWorld()
{
    TWorld w;
    w.FieldWidth = 400;
    w.FieldHeight = 400;
    for (std::size_t i = 0; i < w.Population.size(); ++i) {
        const auto k = static_cast<std::int32_t>(i);
        w.Population[i] = { 200 + 9 * (k % 5), 200 + 9 * (k / 5), 50, 10, 0.5, 0.0, 0.0 };
    }
    for (std::size_t j = 0; j < w.Food.size(); ++j) {
        const auto k = static_cast<std::int32_t>(j);
        w.Food[j] = { 300 + 9 * (k % 6), 300 + 9 * (k / 6), 20 };
    }
    return w;
}

// The observation's values for the world after `step` steps, as a CSV row.
std::string Row(TObservation& observation, const TWorld& w, std::uint64_t step)
{
    std::vector<TValue> values;
    observation.Take(w, step, values);
    std::string out;
    Csv::AppendRow(out, "", values);
    return out;
}

TObservation Observe(const char* list)
{
    return TObservation(ParseColumns("--columns", list));
}

std::string Joined(const std::vector<std::string>& names)
{
    std::string list;
    for (const auto& name : names)
        list += (list.empty() ? "" : ",") + name;
    return list;
}

constexpr const char* Accepted
    = "step, step_count, avg_age, avg_health, life_level, min_health, max_health, min_age, "
      "max_age, mean_strength, sd_strength, mean_food_pull, sd_food_pull, mean_centre_pull, "
      "sd_centre_pull, food_centre_x, food_centre_y, births, meals, contests, regrown, "
      "mean_generation, "
      "max_generation";

TEST(Columns, AListIsReadInTheOrderGiven)
{
    const char* const every
        = "step,step_count,avg_age,avg_health,life_level,min_health,max_health,min_age,max_age,"
          "mean_strength,sd_strength,mean_food_pull,sd_food_pull,mean_centre_pull,sd_centre_pull,"
          "food_centre_x,food_centre_y,births,meals,contests,regrown,mean_generation,max_"
          "generation";
    const char* const cases[] = {
        "step",
        "births,step",
        "regrown,food_centre_y,sd_centre_pull",
        "max_age,min_age,max_health,min_health",
        every,
    };
    for (const char* list : cases)
        EXPECT_EQ(Joined(ParseColumns("--columns", list)), list);
    EXPECT_EQ(AcceptedColumns(), Accepted);
}

TEST(Columns, BadListsNameTheOptionTheBadNameAndTheAcceptedOnes)
{
    struct Case {
        const char* name;
        const char* text;
        const char* says;
    };
    const Case cases[] = {
        { "unknown name", "step,strength", "has no column \"strength\"" },
        { "names are exact", "Step", "has no column \"Step\"" },
        { "no spaces around names", "step, births", "has no column \" births\"" },
        { "repeated name", "births,step,births", "names \"births\" more than once" },
        { "empty list", "", "takes a comma list of column names, not \"\"" },
        { "empty item", "step,,births", "has an empty name in \"step,,births\"" },
        { "leading comma", ",step", "has an empty name in \",step\"" },
        { "trailing comma", "step,", "has an empty name in \"step,\"" },
        { "a comma alone", ",", "has an empty name in \",\"" },
    };
    for (const auto& c : cases) {
        try {
            ParseColumns("--columns", c.text);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const TConfigError& e) {
            EXPECT_EQ(std::string(e.what()),
                std::string("--columns ") + c.says + "; the columns are " + Accepted)
                << c.name;
        }
    }
}

// A configuration is checked the same way, whoever fills it in.
TEST(Columns, AConfigurationWithBadColumnsIsRefused)
{
    struct Case {
        const char* name;
        TReport report;
        std::vector<std::string> columns;
        const char* says;
    };
    const Case cases[] = {
        { "unknown name", TReport::Rows, { "step", "x" }, "Columns has no column \"x\"" },
        { "repeated name", TReport::Summary, { "births", "births" },
            "Columns names \"births\" more than once" },
        { "empty name", TReport::Rows, { "" }, "Columns has an empty name in \"\"" },
        { "columns for the trace", TReport::Trace, { "step" }, "apply to Rows and Summary only" },
        { "columns for agents", TReport::Agents, { "step" }, "apply to Rows and Summary only" },
    };
    for (const auto& c : cases) {
        TRunConfig config;
        config.Report = c.report;
        config.Columns = c.columns;
        try {
            CheckConfig(config);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const TConfigError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos)
                << c.name << ": " << e.what();
        }
    }
}

// A world whose statistics can be done by hand:
// health 10, 11, ..., 28 and -7: sum 190 + 171 - 7 = 354, mean 17.7, rounded 18;
// age 5 but 1 (flitter 4) and 70 (flitter 11): sum 90 + 71 = 161, mean 8.05, rounded 8;
// strength 0.25 and 0.75 in turn: mean 0.5, every deviation 0.25, so sd 0.25;
// food pull 0.5 but 10.5 (flitter 8): mean (9.5 + 10.5) / 20 = 1, squared deviations
// 19 x 0.25 + 9.5^2 = 95, sd sqrt(95 / 20) = sqrt(4.75) = 2.179449471770337;
// centre pull 0.1 everywhere: twenty 0.1 added in order make 2.0000000000000004 in double, so
// the mean is 0.10000000000000002 and each deviation -2^-56 = -1.3877787807814457e-17, which
// is also the sd.
TWorld StatisticsWorld()
{
    TWorld w = ParkedWorld();
    for (std::size_t i = 0; i < w.Population.size(); ++i) {
        auto& f = w.Population[i];
        f.Health = i < 19 ? 10 + static_cast<std::int32_t>(i) : -7;
        f.Age = i == 3 ? 1 : i == 10 ? 70 : 5;
        f.Strength = i % 2 ? 0.75 : 0.25;
        f.FoodPull = i == 7 ? 10.5 : 0.5;
        f.CentrePull = 0.1;
    }
    w.StepCount = 42;
    w.FoodCentre = { 150, 96 };
    return w;
}

TEST(Reporter, EveryColumnOfAHandWorkedWorld)
{
    struct Case {
        const char* columns;
        const char* row;
    };
    const Case cases[] = {
        { "step,step_count,avg_age,avg_health,life_level", "7,42,8,18,26\n" },
        { "min_health,max_health,min_age,max_age", "-7,28,1,70\n" },
        { "mean_strength,sd_strength,mean_food_pull,sd_food_pull",
            "0.5,0.25,1,2.179449471770337\n" },
        { "mean_centre_pull,sd_centre_pull", "0.10000000000000002,1.3877787807814457e-17\n" },
        { "food_centre_y,food_centre_x", "96,150\n" },
        // Only what the model's tally recorded and the reporter was shown counts.
        { "births,meals,contests,regrown", "0,0,0,0\n" },
        { "sd_food_pull,step", "2.179449471770337,7\n" },
    };
    const TWorld w = StatisticsWorld();
    for (const auto& c : cases) {
        TObservation observation = Observe(c.columns);
        EXPECT_EQ(Row(observation, w, 7), c.row) << c.columns;
    }
}

// The extremes and sums of health and age, walked four flitters at a time and one by one, for
// every count of flitters left after the fours, the extremes at either end or in the middle,
// and sums that pass 32 bits.
TEST(Reporter, ExtremesOfEveryCountAndPlace)
{
    constexpr std::int32_t top = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t bottom = std::numeric_limits<std::int32_t>::min();
    struct Case {
        const char* name;
        std::vector<std::pair<std::int32_t, std::int32_t>> healthAge;
        Engine::TExtremes expected; // min and max health, min and max age, the sums
    };
    const Case cases[] = {
        { "one", { { 5, 7 } }, { 5, 5, 7, 7, 5, 7 } },
        { "two", { { 5, 7 }, { -3, 9 } }, { -3, 5, 7, 9, 2, 16 } },
        { "three, the extremes last", { { 1, 1 }, { 2, 2 }, { -9, 30 } },
            { -9, 2, 1, 30, -6, 33 } },
        { "four", { { 4, 0 }, { 3, 1 }, { 2, 2 }, { 1, 3 } }, { 1, 4, 0, 3, 10, 6 } },
        { "five, the extremes in the middle",
            { { 0, 5 }, { 0, 5 }, { 8, -1 }, { -8, 11 }, { 0, 5 } }, { -8, 8, -1, 11, 0, 25 } },
        { "six", { { 1, 6 }, { 2, 5 }, { 3, 4 }, { 4, 3 }, { 5, 2 }, { 6, 1 } },
            { 1, 6, 1, 6, 21, 21 } },
        { "seven, the extremes first",
            { { 90, -90 }, { 1, 1 }, { 1, 1 }, { 1, 1 }, { 1, 1 }, { 1, 1 }, { 1, 1 } },
            { 1, 90, -90, 1, 96, -84 } },
        // 2 x (2^31 - 1) = 4294967294 and 3 x -2^31 = -6442450944: past 32 bits.
        { "sums past 32 bits", { { top, bottom }, { top, bottom }, { 0, bottom } },
            { 0, top, bottom, bottom, 4294967294, -6442450944 } },
        // A number at a 16-bit limit may be one that saturated there: these take the plain walk.
        { "at the 16-bit limits", { { 32767, -32768 }, { 0, 0 }, { -32768, 32767 } },
            { -32768, 32767, -32768, 32767, -1, -1 } },
        { "just inside the 16-bit limits", { { 32766, -32767 }, { -32767, 32766 }, { 5, 5 } },
            { -32767, 32766, -32767, 32766, 4, 4 } },
        { "past 16 bits", { { 40000, 1 }, { -40000, 2 }, { 1, 70000 }, { 2, 3 }, { 3, 4 } },
            { -40000, 40000, 1, 70000, 6, 70010 } },
        // 3 x (2^31 - 1) does not fit, though the sum wrapped at 2^32 would look small.
        { "a health sum that wraps", { { top, 0 }, { top, 0 }, { top, 0 }, { -3, 0 } },
            { -3, top, 0, 0, 6442450938, 0 } },
    };
    for (const Case& c : cases) {
        std::vector<Flitters::TFlitter> population(c.healthAge.size());
        for (std::size_t i = 0; i < population.size(); ++i) {
            population[i].X = 1000 + static_cast<std::int32_t>(i); // never read
            population[i].Health = c.healthAge[i].first;
            population[i].Age = c.healthAge[i].second;
        }
        EXPECT_EQ(Engine::Extremes(population), c.expected) << c.name;
        EXPECT_EQ(Engine::ExtremesOneByOne(population), c.expected) << c.name;
    }
    // More flitters than 16-bit numbers keep below 2^31 in a sum: 70000 x 32766 = 2293620000;
    // ages 1 but 500 once, 69999 + 500 = 70499.
    std::vector<Flitters::TFlitter> many(70000);
    for (auto& f : many) {
        f.Health = 32766;
        f.Age = 1;
    }
    many[50000].Age = 500;
    const Engine::TExtremes expected { 32766, 32766, 1, 500, 2293620000, 70499 };
    EXPECT_EQ(Engine::Extremes(many), expected);
    EXPECT_EQ(Engine::ExtremesOneByOne(many), expected);
}

// The mean generation is the sum in slot order, as doubles, over the individuals' number. Past
// 2^53 a double sum drops the ones added to it: 2^53 then nineteen ones stays 2^53 (the mean
// 2^53 / 20), while nineteen ones then 2^53 make 2^53 + 19, which rounds to 2^53 + 20.
TEST(Reporter, MeanGenerationIsTheDoubleSumInSlotOrder)
{
    constexpr std::uint64_t big = std::uint64_t { 1 } << 53;
    struct Case {
        const char* name;
        std::uint64_t first, rest, last; // slot 0, slots 1 to 18, slot 19
        const char* row;
    };
    const Case cases[] = {
        { "set-up", 0, 0, 0, "0,0\n" },
        { "small", 3, 3, 7, "3.2,7\n" }, // 64 / 20
        { "largest exact", 450359962737048, 450359962737048, 450359962737048,
            "450359962737048,450359962737048\n" },
        { "ones lost after 2^53", big, 1, 1, "450359962737049.6,9007199254740992\n" },
        { "ones before 2^53", 1, 1, big, "450359962737050.6,9007199254740992\n" },
    };
    for (const auto& c : cases) {
        TWorld w = ParkedWorld();
        Flitters::NumberIndividuals(w);
        ASSERT_EQ(w.Individuals.size(), 20u);
        for (std::size_t i = 0; i < w.Individuals.size(); ++i)
            w.Individuals[i].Generation = i == 0 ? c.first : i == 19 ? c.last : c.rest;
        TObservation observation = Observe("mean_generation,max_generation");
        EXPECT_EQ(Row(observation, w, 1), c.row) << c.name;
    }
}

// Strength of flitter 1 from 0.25 to 10.25: sum 20, mean 1; squared deviations 9.25^2 = 85.5625,
// 9 x 0.75^2 = 5.0625 and 10 x 0.25^2 = 0.625 make 91.25, sd sqrt(4.5625) = 2.1360009363293826.
TEST(Reporter, TraitStatisticsFollowEveryChangeOfATrait)
{
    TWorld w = StatisticsWorld();
    TObservation reporter = Observe("sd_strength,mean_strength,mean_food_pull");
    EXPECT_EQ(Row(reporter, w, 0), "0.25,0.5,1\n");
    w.Population[0].Strength = 10.25;
    EXPECT_EQ(Row(reporter, w, 1), "2.1360009363293826,1,1\n");
    w.Population[0].Strength = 0.25;
    EXPECT_EQ(Row(reporter, w, 2), "0.25,0.5,1\n");
}

// A run's observation keeps its trait and generation statistics over the steps without a birth;
// every row must still be what a fresh observation, which walks the whole world, reads off it.
// The runs must have steps with births and steps without, or the test shows nothing.
TEST(Reporter, KeptStatisticsAreTheWorldsAfterEveryStep)
{
    // Every column but the events', which count over the steps a fresh observation never saw.
    std::string all;
    for (const TColumnInfo& column : TObservation::Catalogue())
        if (column.Name != "births" && column.Name != "meals" && column.Name != "contests"
            && column.Name != "regrown")
            all += (all.empty() ? "" : ",") + std::string(column.Name);
    struct Case {
        const char* name;
        std::uint32_t seed;
        std::uint64_t every;
        bool copyBeforeRows; // rows are taken of a copy of the world, not of the one stepped
    };
    const Case cases[] = {
        { "a row after every step", 5, 1, false },
        { "a row after every third step", 6, 3, false },
        { "rows of a copy", 7, 2, true },
    };
    for (const Case& c : cases) {
        TRunConfig config;
        config.Seed = c.seed;
        const TPlan plan(config);
        TWorld w = MakeWorld(config, plan[0]);
        TObservation kept = Observe(all.c_str());
        kept.Start(w);
        TObservation first = Observe(all.c_str());
        EXPECT_EQ(Row(kept, w, 0), Row(first, w, 0));
        std::uint64_t birthRows = 0, quietRows = 0, birthsSince = 0;
        for (std::uint64_t step = 1; step <= 3000; ++step) {
            Flitters::StepPopulation(w);
            kept.Stepped(w);
            birthsSince += w.Tally.Births;
            if (step % c.every != 0)
                continue;
            TObservation fresh = Observe(all.c_str());
            const TWorld copy = c.copyBeforeRows ? w : TWorld {};
            const TWorld& seen = c.copyBeforeRows ? copy : w;
            ASSERT_EQ(Row(kept, seen, step), Row(fresh, seen, step)) << c.name << ", step " << step;
            // The averages, read in the walk of the extremes, are the model's.
            const Flitters::TAverages averages = Flitters::Averages(seen);
            TObservation both = Observe("avg_age,min_age,avg_health");
            const std::string row = Row(both, seen, step);
            ASSERT_EQ(row.substr(0, row.find(',')), std::to_string(averages.Age)) << c.name;
            ASSERT_EQ(row.substr(row.rfind(',') + 1), std::to_string(averages.Health) + "\n")
                << c.name;
            ++(birthsSince ? birthRows : quietRows);
            birthsSince = 0;
        }
        EXPECT_GT(birthRows, 50u) << c.name;
        EXPECT_GT(quietRows, 50u) << c.name;
    }
}

TEST(Reporter, EventsAddUpUntilARowTakesThem)
{
    TWorld w = StatisticsWorld();
    TObservation reporter = Observe("regrown,births,contests,meals,step");
    reporter.Start(w);
    w.Tally = { 1, 2, 3, 4 };
    reporter.Stepped(w);
    w.Tally = { 10, 0, 30, 400 };
    reporter.Stepped(w);
    // Births 1 + 10, meals 2 + 0, contests 3 + 30, regrown 4 + 400.
    EXPECT_EQ(Row(reporter, w, 2), "404,11,33,2,2\n");
    reporter.Stepped(w);
    EXPECT_EQ(Row(reporter, w, 3), "400,10,30,0,3\n");
    EXPECT_EQ(Row(reporter, w, 3), "0,0,0,0,3\n");
}

// Traits held at the largest double: the sums of the plain formula would overflow, the
// statistics themselves must stay finite.
TEST(Reporter, TraitsAtTheLargestDoubleGiveFiniteStatistics)
{
    TWorld w = ParkedWorld();
    for (std::size_t i = 0; i < w.Population.size(); ++i) {
        w.Population[i].Strength = Max;
        w.Population[i].FoodPull = i % 2 ? Max : 0.0;
        w.Population[i].CentrePull = i == 0 ? Max : 0.0;
    }
    struct Case {
        const char* name;
        double Flitters::TFlitter::*trait;
        double mean, sd;
    };
    const Case cases[] = {
        { "all at the limit", &Flitters::TFlitter::Strength, Max, 0.0 },
        // Half at the limit, half at 0: mean and sd both half the limit.
        { "half at the limit", &Flitters::TFlitter::FoodPull, Max / 2, Max / 2 },
        // One of twenty: mean limit / 20, sd limit x sqrt(1/20 x 19/20) = limit x sqrt(19) / 20.
        { "one at the limit", &Flitters::TFlitter::CentrePull, Max / 20,
            Max * (std::sqrt(19.0) / 20.0) },
    };
    for (const auto& c : cases) {
        const TTraitStats stats = TraitStats(w, c.trait);
        EXPECT_TRUE(std::isfinite(stats.Mean) && std::isfinite(stats.Sd)) << c.name;
        EXPECT_NEAR(stats.Mean / Max, c.mean / Max, 1e-15) << c.name;
        EXPECT_NEAR(stats.Sd / Max, c.sd / Max, 1e-15) << c.name;
    }
    // Exactly what the formula gives in an exponent range without limit: the largest double is
    // (2 - 2^-52) x 2^1023, and twenty 2 - 2^-52 added in order and divided by 20 give
    // 1.9999999999999996 (2 - 2^-51), each deviation 2^-52 and so an sd of 2^-52; times 2^1023
    // that is a mean of 1.7976931348623155e+308 and an sd of 2^971 = 1.99584030953472e+292.
    TObservation reporter = Observe("mean_strength,sd_strength");
    EXPECT_EQ(Row(reporter, w, 0), "1.7976931348623155e+308,1.99584030953472e+292\n");
}

// Scripted draws that make RandomFreePlace pick these cells in turn of a 400 x 400 garden,
// and an offspring's three trait draws.
void PushCell(std::vector<std::uint32_t>& raw, std::int32_t x, std::int32_t y)
{
    raw.push_back(TRandom::RawForInteger(x, 400));
    raw.push_back(TRandom::RawForInteger(y, 400));
}
void PushTraits(std::vector<std::uint32_t>& raw)
{
    for (int t = 0; t < 3; ++t)
        raw.push_back(TRandom::RawForReal(0.5));
}

// Six steps of a small world, a row after set-up and after every third step, as --every 3
// gives them. Food gain 10, win prize 0 (contests count but move nothing).
//   flitter 1 at (100, 100) eats from food 1 at (101, 101) in steps 1 and 2 (amount 20, 10,
//     0), which regrows to (50, 390) at the end of step 2; then nothing is in its reach;
//   flitters 1 and 2 (at (99, 101)) touch diagonally: two contests every step;
//   flitter 4 (health 0) is replaced in step 2, flitter 3 (health 3) in step 3;
//   food 6 (amount 0) regrows to (10, 390) in step 1.
// Rows: step 0 counts nothing; step 3 has births 0 + 1 + 1, meals 1 + 1 + 0, contests 6,
// regrown 1 + 1 + 0; step 6 only the six contests.
// Food centre: the parked X values add up to 30 x 300 + 9 x 5 x 15 = 9675 and the Y values to
// 30 x 300 + 9 x 6 x 10 = 9540. In step 3 food 1 stands at (50, 390) and food 6 at (10, 390):
// X 9675 - 300 + 50 - 345 + 10 = 9090, / 30 = 303; Y 9540 - 300 + 390 - 300 + 390 = 9720,
// / 30 = 324; nothing moves after that.
TEST(Reporter, EventsOfEveryThirdStepOfAHandWorkedWorld)
{
    TWorld w = ParkedWorld();
    w.FoodGain = 10;
    w.WinPrize = 0;
    w.Population[0].X = w.Population[0].Y = 100;
    w.Population[1].X = 99;
    w.Population[1].Y = 101;
    w.Food[0].X = w.Food[0].Y = 101;
    w.Population[2].Health = 3;
    w.Population[3].Health = 0;
    w.Food[5].Amount = 0;
    std::vector<std::uint32_t> raw;
    PushCell(raw, 10, 390); // step 1: food 6 regrows
    PushCell(raw, 30, 390); // step 2: flitter 4's offspring
    PushTraits(raw);
    PushCell(raw, 50, 390); // step 2: food 1 regrows
    PushCell(raw, 70, 390); // step 3: flitter 3's offspring
    PushTraits(raw);
    w.Random.Script(raw);

    // The rows as a run writes them, its reports driven by hand over the hand-made world.
    TRunConfig config;
    config.Every = 3;
    config.Steps = 6;
    config.Columns = ParseColumns(
        "--columns", "step,food_centre_x,food_centre_y,births,meals,contests,regrown");
    TRunConfig summaryConfig = config;
    summaryConfig.Report = TReport::Summary;
    summaryConfig.Columns = ParseColumns("--columns", "births,meals,contests,regrown");
    TRun run;
    run.Number = 4;
    run.Seed = 1234;
    run.FoodGain = 10;
    run.LostPrize = -10;
    TRunRows rows(config, TPlan(config), run), summary(summaryConfig, TPlan(summaryConfig), run);
    std::string out, summaryOut;
    rows.Start(w, out);
    summary.Start(w, summaryOut);
    for (std::uint64_t step = 1; step <= 6; ++step) {
        Flitters::StepPopulation(w);
        rows.Stepped(w, step, out);
        summary.Stepped(w, step, summaryOut);
    }
    rows.Finish(w, out);
    summary.Finish(w, summaryOut);
    EXPECT_TRUE(w.Random.ScriptDone());
    EXPECT_EQ(out,
        "0,0,0,0,0,0,0\n"
        "3,303,324,2,2,6,2\n"
        "6,303,324,0,0,6,0\n");
    // A summary's event columns are the run's totals, after its keys.
    EXPECT_EQ(summaryOut.rfind("4,1234,10,0,-10,2,2,12,2,", 0), 0u) << summaryOut;
}

// A run's rows keep the text of the reals they wrote; a value that changed, even only in the
// sign of a zero, is written anew.
TEST(RowWriter, ARealIsWrittenAnewWhenItChanges)
{
    const std::vector<std::vector<TValue>> rows = {
        { 0.1, std::int64_t { 1 }, 0.0 },
        { 0.1, std::int64_t { 2 }, 0.0 },
        { 0.30000000000000004, std::int64_t { 2 }, -0.0 },
        { 0.1, std::int64_t { -3 }, 0.0 },
        { 2.5, 1e-300 }, // fewer columns
        { 2.5, 1e-300 },
    };
    Csv::TRowWriter writer;
    std::string out;
    for (const auto& row : rows)
        writer.Append(out, "7,", row);
    EXPECT_EQ(out,
        "7,0.1,1,0\n"
        "7,0.1,2,0\n"
        "7,0.30000000000000004,2,-0\n"
        "7,0.1,-3,0\n"
        "7,2.5,1e-300\n"
        "7,2.5,1e-300\n");
}

// Over a raw row the writer keeps the text of the steady columns, the highest generation (a
// whole number) as well as the reals, a run of neighbouring ones as one piece, and writes a run
// anew whenever any of its values changed; a writer given other columns plans for them anew.
TEST(RowWriter, KeptColumnsOfARawRowAreWrittenAnewWhenTheyChange)
{
    // A steady column alone, one that is not, and a run of three steady ones.
    const TObservation mixed(
        { "max_generation", "step", "mean_strength", "mean_generation", "max_generation" });
    // As many columns, in other places.
    const TObservation other({ "step", "max_generation", "mean_generation", "min_age", "births" });
    struct Row {
        const TObservation& observation;
        std::uint64_t step, minAge, births;
        double meanStrength, meanGeneration;
        std::uint64_t maxGeneration;
        const char* expected;
    };
    const Row rows[] = {
        { mixed, 1, 0, 0, 0.5, 2.5, 5, "5,1,0.5,2.5,5" },
        { mixed, 2, 0, 0, 0.5, 2.5, 1000, "1000,2,0.5,2.5,1000" },
        { mixed, 3, 0, 0, 0.5, 2.5, 1000, "1000,3,0.5,2.5,1000" },
        { mixed, 1000, 0, 0, 0.25, 2.5, 1000, "1000,1000,0.25,2.5,1000" },
        { mixed, 1001, 0, 0, 0.25, 999.75, 1000, "1000,1001,0.25,999.75,1000" },
        { mixed, 1001, 0, 0, 0.25, 999.75, 123456789012,
            "123456789012,1001,0.25,999.75,123456789012" },
        { mixed, 7, 0, 0, -0.0, 999.75, 999, "999,7,-0,999.75,999" },
        { mixed, 7, 0, 0, 0.0, 999.75, 999, "999,7,0,999.75,999" },
        { other, 8, 12, 3, 0.0, 999.75, 999, "8,999,999.75,12,3" },
        { other, 9, 12, 3, 0.0, 0.1, 999, "9,999,0.1,12,3" },
        { mixed, 9, 12, 3, 0.0, 0.1, 999, "999,9,0,0.1,999" },
    };
    Csv::TRowWriter writer;
    for (const Row& r : rows) {
        // The columns' places in the catalogue.
        TObservation::TRawRow raw {};
        raw[0] = r.step;
        raw[7] = r.minAge;
        raw[9] = std::bit_cast<std::uint64_t>(r.meanStrength);
        raw[17] = r.births;
        raw[21] = std::bit_cast<std::uint64_t>(r.meanGeneration);
        raw[22] = r.maxGeneration;
        std::string out;
        writer.Append(out, "4,", r.observation, raw);
        EXPECT_EQ(out, "4," + std::string(r.expected) + "\n");
    }
}

TEST(AgentTable, OneRowPerFlitterNumberedFromOne)
{
    TWorld w = ParkedWorld();
    w.Population[0] = { .X = 12,
        .Y = 34,
        .Health = -5,
        .Age = 1,
        .Strength = 0.1,
        .CentrePull = 1e-300,
        .FoodPull = Max };
    w.Population[19] = { .X = 399,
        .Y = 0,
        .Health = 2147483647,
        .Age = 30001,
        .Strength = 3.0,
        .CentrePull = 0.5,
        .FoodPull = 0.25 };
    struct Case {
        const char* keys;
        std::size_t line;
        std::string expected;
    };
    Flitters::NumberIndividuals(w);
    w.Individuals[19].Id = 1234;
    w.Individuals[19].Generation = 12;
    // Fields: step, flitter, x, y, health, age, strength, food pull, centre pull, id, generation.
    const Case cases[] = {
        { "", 0, "9,1,12,34,-5,1,0.1,1.7976931348623157e+308,1e-300,1,0" },
        { "", 1, "9,2,209,200,50,10,0.5,0,0,2,0" },
        { "", 19, "9,20,399,0,2147483647,30001,3,0.25,0.5,1234,12" },
        { "3,45,0,10,-10,", 0,
            "3,45,0,10,-10,9,1,12,34,-5,1,0.1,1.7976931348623157e+308,1e-300,1,0" },
        { "3,45,0,10,-10,", 5, "3,45,0,10,-10,9,6,200,209,50,10,0.5,0,0,6,0" },
    };
    for (const auto& c : cases) {
        std::string out;
        Csv::AppendAgentRows(out, c.keys, w, 9);
        const auto lines = Lines(out);
        ASSERT_EQ(lines.size(), 20u);
        EXPECT_EQ(lines[c.line], c.expected) << c.keys << " line " << c.line;
    }
}

// One writer over a run's worlds keeps each slot's traits' text: a trait that changed, even only
// in the sign of a zero, is written anew, and traits whose text is too long to keep are written
// every time.
TEST(AgentTable, KeptTraitsAreWrittenAnewWhenTheyChange)
{
    TWorld w = ParkedWorld();
    Flitters::NumberIndividuals(w);
    // 74 characters of traits, more than a slot keeps.
    w.Population[2].Strength = w.Population[2].FoodPull = w.Population[2].CentrePull = -Max;
    struct Change {
        std::size_t slot;
        double Flitters::TFlitter::*trait;
        double value;
    };
    using Flitters::TFlitter;
    // The rows of slots 1 to 3 after each change; slots keep 0.5,0,0 unless changed.
    const std::vector<std::pair<std::vector<Change>, std::vector<std::string>>> steps = {
        { {},
            { "5,1,200,200,50,10,0.5,0,0,1,0", "5,2,209,200,50,10,0.5,0,0,2,0",
                "5,3,218,200,50,10,-1.7976931348623157e+308,-1.7976931348623157e+308,"
                "-1.7976931348623157e+308,3,0" } },
        { { { 0, &TFlitter::Strength, 0.30000000000000004 }, { 1, &TFlitter::FoodPull, -0.0 } },
            { "5,1,200,200,50,10,0.30000000000000004,0,0,1,0", "5,2,209,200,50,10,0.5,-0,0,2,0",
                "5,3,218,200,50,10,-1.7976931348623157e+308,-1.7976931348623157e+308,"
                "-1.7976931348623157e+308,3,0" } },
        { { { 1, &TFlitter::FoodPull, 0.0 }, { 2, &TFlitter::FoodPull, 2.0 },
              { 2, &TFlitter::CentrePull, 1e-7 }, { 0, &TFlitter::CentrePull, 0.25 } },
            { "5,1,200,200,50,10,0.30000000000000004,0,0.25,1,0", "5,2,209,200,50,10,0.5,0,0,2,0",
                "5,3,218,200,50,10,-1.7976931348623157e+308,2,1e-07,3,0" } },
        { { { 2, &TFlitter::Strength, 0.75 } },
            { "5,1,200,200,50,10,0.30000000000000004,0,0.25,1,0", "5,2,209,200,50,10,0.5,0,0,2,0",
                "5,3,218,200,50,10,0.75,2,1e-07,3,0" } },
        { {},
            { "5,1,200,200,50,10,0.30000000000000004,0,0.25,1,0", "5,2,209,200,50,10,0.5,0,0,2,0",
                "5,3,218,200,50,10,0.75,2,1e-07,3,0" } },
    };
    Csv::TAgentWriter writer;
    for (std::size_t k = 0; k < steps.size(); ++k) {
        for (const Change& change : steps[k].first)
            w.Population[change.slot].*change.trait = change.value;
        std::string out;
        writer.Append(out, "", w, 5);
        const auto lines = Lines(out);
        ASSERT_EQ(lines.size(), 20u);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(lines[i], steps[k].second[i]) << "change " << k << ", slot " << i + 1;
    }
}

// Rows handed on in pieces are the same rows, each piece ends on a whole row, and a piece is
// handed on once the rows reach its size.
TEST(AgentTable, PiecesEndOnWholeRows)
{
    // 2000 flitters: some 70 KB of rows, more than four blocks.
    TWorld w(2000, 10);
    w.FieldWidth = w.FieldHeight = 1000;
    for (std::size_t i = 0; i < w.Population.size(); ++i) {
        const auto k = static_cast<std::int32_t>(i);
        w.Population[i] = { k % 1000, k / 1000, 100 + k, k, k / 4.0, 1.0 / (k + 1), 0.5 };
    }
    Flitters::NumberIndividuals(w);
    const std::string keys = "12,345,6,7,-8,";
    std::string whole;
    Csv::AppendAgentRows(whole, keys, w, 3);
    ASSERT_EQ(Lines(whole).size(), 2000u);
    // Slot 1234 worked by hand: x 234, y 1, health 1334, age 1234, strength 1234 / 4, food
    // pull 0.5, centre pull 1 / 1235 (the shortest decimal that reads back to it).
    EXPECT_EQ(
        Lines(whole)[1234], keys + "3,1235,234,1,1334,1234,308.5,0.5,0.0008097165991902834,1235,0");
    for (const std::size_t bytes :
        { std::size_t { 1 }, std::size_t { 20000 }, std::size_t { 1 } << 20 }) {
        std::vector<std::string> pieces;
        const TRowPieces hand(bytes, [&](std::string& rows) {
            EXPECT_GE(rows.size(), bytes);
            pieces.push_back(rows);
            rows.clear();
        });
        std::string out;
        Csv::TAgentWriter writer;
        writer.Append(out, keys, w, 3, hand);
        std::string joined;
        for (const std::string& piece : pieces) {
            ASSERT_FALSE(piece.empty());
            EXPECT_EQ(piece.back(), '\n') << bytes;
            joined += piece;
        }
        EXPECT_EQ(joined + out, whole) << bytes;
        EXPECT_EQ(pieces.size() > 1, bytes < 65536) << bytes;
    }
}

} // namespace
