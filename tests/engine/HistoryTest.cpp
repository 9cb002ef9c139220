// The run's history in bounded memory: single steps, buckets and their pairwise merges worked
// out by hand, the parts a chart samples, moving sums, the CSV form and the per-step reading.
#include "History.h"
#include "HistoryCsv.h"
#include "HistorySampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Engine::THistory;
using Engine::THistoryColumn;
using Engine::THistoryRow;
using Engine::THistorySpan;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

THistoryRow Row(double age, double generation = 0.0, double births = 0.0)
{
    THistoryRow row {};
    row[Engine::Place(THistoryColumn::AvgAge)] = age;
    row[Engine::Place(THistoryColumn::MeanGeneration)] = generation;
    row[Engine::Place(THistoryColumn::Births)] = births;
    return row;
}

// Steps 1 to 7 with these ages (and births), generations NaN for steps 1 and 2.
const double Ages[] = { 5, 1, 4, 2, 3, 6, 0 };
const double Generations[] = { NaN, NaN, 4, 6, 5, 5, 5 };

// Kept 2 steps one by one and at most 2 buckets.
THistory SmallHistory(int steps)
{
    THistory h(2, 2);
    for (int s = 1; s <= steps; ++s)
        h.Add(std::uint64_t(s), Row(Ages[s - 1], Generations[s - 1], Ages[s - 1]));
    return h;
}

std::string Text(const THistorySpan& s)
{
    std::ostringstream out;
    out << s.First << '-' << s.Last << ':' << s.Min << '/' << s.Max << '/' << s.Mean << '/'
        << s.Total;
    return out.str();
}

std::string Spans(const THistory& h, THistoryColumn column)
{
    std::string text;
    for (std::size_t i = 0; i < h.Count(); ++i)
        text += (i ? " " : "") + Text(h.Span(i, column));
    return text;
}

struct TGrowth {
    int Steps;
    std::uint64_t Width;
    std::size_t Buckets;
    std::string Ages; // first-last:min/max/mean/total of every stretch
    std::string Generations;
};

class HistoryGrowth : public ::testing::TestWithParam<TGrowth> { };

TEST_P(HistoryGrowth, FoldsOldStepsIntoBucketsAndMergesThemPairwise)
{
    const TGrowth& g = GetParam();
    const THistory h = SmallHistory(g.Steps);
    EXPECT_EQ(h.BucketWidth(), g.Width);
    EXPECT_EQ(h.BucketCount(), g.Buckets);
    EXPECT_EQ(h.StepCount(), std::uint64_t(g.Steps));
    EXPECT_EQ(h.FirstStep(), 1u);
    EXPECT_EQ(h.LastStep(), std::uint64_t(g.Steps));
    EXPECT_EQ(Spans(h, THistoryColumn::AvgAge), g.Ages);
    EXPECT_EQ(Spans(h, THistoryColumn::MeanGeneration), g.Generations);
}

INSTANTIATE_TEST_SUITE_P(History, HistoryGrowth,
    ::testing::Values(TGrowth { 1, 1, 0, "1-1:5/5/5/5", "1-1:nan/nan/nan/0" },
        TGrowth { 2, 1, 0, "1-1:5/5/5/5 2-2:1/1/1/1", "1-1:nan/nan/nan/0 2-2:nan/nan/nan/0" },
        // The oldest step leaves the ring for a bucket of one step.
        TGrowth { 3, 1, 1, "1-1:5/5/5/5 2-2:1/1/1/1 3-3:4/4/4/4",
            "1-1:nan/nan/nan/0 2-2:nan/nan/nan/0 3-3:4/4/4/4" },
        TGrowth { 4, 1, 2, "1-1:5/5/5/5 2-2:1/1/1/1 3-3:4/4/4/4 4-4:2/2/2/2",
            "1-1:nan/nan/nan/0 2-2:nan/nan/nan/0 3-3:4/4/4/4 4-4:6/6/6/6" },
        // Two full buckets merge into one of width 2 before the third is begun.
        TGrowth { 5, 2, 2, "1-2:1/5/3/6 3-3:4/4/4/4 4-4:2/2/2/2 5-5:3/3/3/3",
            "1-2:nan/nan/nan/0 3-3:4/4/4/4 4-4:6/6/6/6 5-5:5/5/5/5" },
        TGrowth { 6, 2, 2, "1-2:1/5/3/6 3-4:2/4/3/6 5-5:3/3/3/3 6-6:6/6/6/6",
            "1-2:nan/nan/nan/0 3-4:4/6/5/10 5-5:5/5/5/5 6-6:5/5/5/5" },
        // Merged again: a NaN step leaves the bucket's numbers to the others.
        TGrowth { 7, 4, 2, "1-4:1/5/3/12 5-5:3/3/3/3 6-6:6/6/6/6 7-7:0/0/0/0",
            "1-4:4/6/5/10 5-5:5/5/5/5 6-6:5/5/5/5 7-7:5/5/5/5" }));

TEST(History, ALongRunStaysWithinItsLimitsAndCoversEveryStep)
{
    THistory h(3, 4);
    const std::uint64_t first = 41;
    for (std::uint64_t s = first; s < first + 1000; ++s)
        h.Add(s, Row(double(s)));
    ASSERT_LE(h.Count(), 3u + 4u);
    EXPECT_EQ(h.BucketWidth(), 256u);
    std::uint64_t next = first;
    double weighted = 0;
    for (std::size_t i = 0; i < h.Count(); ++i) {
        const THistorySpan s = h.Span(i, THistoryColumn::AvgAge);
        EXPECT_EQ(s.First, next);
        if (i + 1 < h.BucketCount()) {
            EXPECT_EQ(s.Steps(), h.BucketWidth());
        }
        // A stretch of consecutive steps whose age is the step: lowest first, highest last.
        EXPECT_EQ(s.Min, double(s.First));
        EXPECT_EQ(s.Max, double(s.Last));
        weighted += s.Total;
        next = s.Last + 1;
    }
    EXPECT_EQ(next, first + 1000);
    // 41 + ... + 1040.
    EXPECT_EQ(weighted, 1000.0 * (41 + 1040) / 2);
    EXPECT_LT(THistory().CapacityBytes(), std::size_t(4) << 20);
}

TEST(History, RefusesStepsOutOfOrderAndBadLimits)
{
    THistory h(2, 2);
    h.Add(10, Row(1));
    for (std::uint64_t bad : { 10u, 9u, 12u })
        EXPECT_THROW(h.Add(bad, Row(2)), std::invalid_argument) << bad;
    EXPECT_EQ(h.StepCount(), 1u);
    h.Clear();
    h.Add(3, Row(1)); // a cleared history starts anywhere
    EXPECT_EQ(h.FirstStep(), 3u);
    EXPECT_THROW(THistory(0, 2), std::invalid_argument);
    EXPECT_THROW(THistory(1, 3), std::invalid_argument);
    EXPECT_THROW(THistory(1, 0), std::invalid_argument);
}

struct TSampleCase {
    const char* Name;
    int Steps; // of SmallHistory; 0 for steps 1 to 8 kept one by one, age = step
    std::uint64_t From, To;
    std::size_t Columns;
    std::string Parts;
};

class HistorySample : public ::testing::TestWithParam<TSampleCase> { };

TEST_P(HistorySample, MergesTheStretchesEndingInEachPart)
{
    const TSampleCase& c = GetParam();
    THistory h = c.Steps ? SmallHistory(c.Steps) : THistory(10, 2);
    if (!c.Steps)
        for (std::uint64_t s = 1; s <= 8; ++s)
            h.Add(s, Row(double(s)));
    std::string text;
    for (const THistorySpan& s : h.Sample(THistoryColumn::AvgAge, c.From, c.To, c.Columns))
        text += (text.empty() ? "" : " ") + Text(s);
    EXPECT_EQ(text, c.Parts);
}

INSTANTIATE_TEST_SUITE_P(History, HistorySample,
    ::testing::Values(TSampleCase { "pairs", 0, 1, 8, 4,
                          "1-2:1/2/1.5/3 3-4:3/4/3.5/7 5-6:5/6/5.5/11 7-8:7/8/7.5/15" },
        TSampleCase { "one a part", 0, 3, 5, 10, "3-3:3/3/3/3 4-4:4/4/4/4 5-5:5/5/5/5" },
        TSampleCase { "clamped", 0, 7, 100, 1, "7-8:7/8/7.5/15" },
        TSampleCase { "beyond", 0, 9, 100, 3, "" },
        // Bucket 1-4 ends in the first half; steps 5, 6 and 7 in the second.
        TSampleCase { "buckets", 7, 1, 7, 2, "1-4:1/5/3/12 5-7:0/6/3/9" }),
    [](const auto& info) {
        std::string name = info.param.Name;
        for (char& ch : name)
            if (ch == ' ')
                ch = '_';
        return name;
    });

TEST(History, MovingSumsCountABucketInProportion)
{
    // Births: bucket 1-4 holds 12, then 3, 6 and 0 one by one.
    const THistory h = SmallHistory(7);
    const std::vector<double> sums = h.MovingSums(THistoryColumn::Births, { 2, 6, 7, 20 }, 3);
    // Step 2: half the bucket. Step 6: steps 4-6, a quarter of the bucket + 3 + 6. Step 7:
    // 3 + 6 + 0. Step 20: steps 18-20, none kept.
    EXPECT_EQ(sums, (std::vector<double> { 6, 12, 9, 0 }));
}

TEST(History, CsvHasTheRunnersNamesAndMarksBucketedRows)
{
    THistory h(1, 2);
    THistoryRow row {};
    using C = THistoryColumn;
    for (std::uint64_t s = 1; s <= 4; ++s) {
        row[Place(C::AvgAge)] = double(s);
        row[Place(C::BestAge)] = double(s);
        row[Place(C::Births)] = 2.0 * double(s);
        row[Place(C::MeanStrength)] = 0.5;
        row[Place(C::MeanGeneration)] = s == 1 ? NaN : 1.0;
        h.Add(s, row);
    }
    // Steps 1 and 2 merged into a bucket when step 3 left the ring: ages mean 1.5, births 2 + 4, best 2; generation only step 2's.
    std::ostringstream out;
    Engine::WriteHistoryCsv(h, out);
    EXPECT_EQ(out.str(),
        "step,avg_age,avg_health,life_level,mean_strength,sd_strength,mean_food_pull,"
        "sd_food_pull,mean_centre_pull,sd_centre_pull,births,meals,contests,mean_generation,"
        "best_age,best_health,best_life_level,row_steps\n"
        "2,1.5,0,0,0.5,0,0,0,0,0,6,0,0,1,2,0,0,2\n"
        "3,3,0,0,0.5,0,0,0,0,0,6,0,0,1,3,0,0,1\n"
        "4,4,0,0,0.5,0,0,0,0,0,8,0,0,1,4,0,0,1\n");
}

TEST(HistorySampler, ReadsTheTraitsAgainOnlyAfterABirth)
{
    Flitters::TWorld world(2, 0);
    world.Population[0].Strength = 1.0;
    world.Population[1].Strength = 3.0;
    world.Population[0].FoodPull = 2.0;
    world.Population[1].FoodPull = 2.0;
    world.Population[0].CentrePull = -1.0;
    world.Population[1].CentrePull = 5.0;
    world.Individuals.resize(2);
    world.Individuals[1].Generation = 3;
    world.Tally = { 0, 4, 5, 0 };
    Engine::THistorySampler sampler;
    THistoryRow row {};
    using C = THistoryColumn;
    const auto read = [&] {
        sampler.Read(world, row);
        return std::vector<double> { row[Place(C::MeanStrength)], row[Place(C::SdStrength)],
            row[Place(C::MeanFoodPull)], row[Place(C::SdFoodPull)],
            row[Place(C::MeanCentrePull)], row[Place(C::SdCentrePull)], row[Place(C::Births)],
            row[Place(C::Meals)], row[Place(C::Contests)], row[Place(C::MeanGeneration)] };
    };
    EXPECT_EQ(read(), (std::vector<double> { 2, 1, 2, 0, 2, 3, 0, 4, 5, 1.5 }));
    // Without a birth the traits cannot have changed: the last reading stands.
    world.Population[0].Strength = 5.0;
    world.Tally = { 0, 1, 0, 0 };
    EXPECT_EQ(read(), (std::vector<double> { 2, 1, 2, 0, 2, 3, 0, 1, 0, 1.5 }));
    world.Individuals[0].Generation = 1;
    world.Tally = { 1, 0, 0, 0 };
    EXPECT_EQ(read(), (std::vector<double> { 4, 1, 2, 0, 2, 3, 1, 0, 0, 2 }));
    // Another world starts afresh; one without individuals has no mean generation.
    world.Individuals.clear();
    world.Tally = {};
    sampler.Reset();
    EXPECT_TRUE(std::isnan(read().back()));
}

} // namespace
