// The runner's phylogeny tables and knobs: a table split by a save and a load is the table of
// the run that never stopped, the knobs' keys appear only when they are swept, and a loaded
// world keeps its knobs unless one is given.
#include "SimHarness.h"

#include <gtest/gtest.h>

namespace {



// The rows of a table whose destruction_time (the fifth field) is empty: the living at its end.
std::pair<std::vector<std::string>, std::vector<std::string>> EndedAndLiving(
    const std::string& table)
{
    std::pair<std::vector<std::string>, std::vector<std::string>> split;
    auto lines = Lines(table);
    for (std::size_t i = 1; i < lines.size(); ++i)
        (Fields(lines[i])[4].empty() ? split.second : split.first).push_back(lines[i]);
    return split;
}

TEST(RunnerLineage, ASavedAndLoadedRunWritesTheTableOfTheRunThatNeverStopped)
{
    TTempDir dir;
    const std::vector<std::string> rules
        = { "--food-gain", "20", "--mutation", "0.5", "--contest", "lost-prize", "--quiet" };
    const Result whole = RunSim(With({ "--seed", "4", "--steps", "3000", "--lineage",
                                         dir / "whole.csv", "--output", dir / "whole-rows.csv" },
        rules));
    ASSERT_EQ(whole.status, 0) << whole.err;
    const Result first = RunSim(With({ "--seed", "4", "--steps", "1200", "--lineage",
                                         dir / "first.csv", "--save", dir / "w.json" },
        rules));
    ASSERT_EQ(first.status, 0) << first.err;
    // The saved world keeps its knobs: none is given again.
    const Result rest = RunSim({ "--load", dir / "w.json", "--steps", "1800", "--lineage",
        dir / "rest.csv", "--quiet" });
    ASSERT_EQ(rest.status, 0) << rest.err;

    const std::string wholeTable = ReadFile(dir / "whole.csv");
    const auto [firstEnded, firstLiving] = EndedAndLiving(ReadFile(dir / "first.csv"));
    EXPECT_EQ(firstLiving.size(), 20u);
    std::string joined = Lines(wholeTable)[0] + "\n";
    for (const auto& line : firstEnded)
        joined += line + "\n";
    const auto restLines = Lines(ReadFile(dir / "rest.csv"));
    for (std::size_t i = 1; i < restLines.size(); ++i)
        joined += restLines[i] + "\n";
    EXPECT_GT(Lines(wholeTable).size(), 300u);
    EXPECT_EQ(joined, wholeTable);
}

TEST(RunnerLineage, LivingIsAClosedTreeAndAllIsTheDefault)
{
    TTempDir dir;
    const std::vector<std::string> run = { "--seed", "9", "--steps", "2000", "--food-gain", "30" };
    ASSERT_EQ(RunSim(With(run, { "--lineage", dir / "all.csv" })).status, 0);
    ASSERT_EQ(RunSim(With(run, { "--lineage", dir / "all2.csv", "--lineage-of", "all" })).status, 0);
    ASSERT_EQ(RunSim(With(run, { "--lineage", dir / "living.csv", "--lineage-of", "living" })).status,
        0);
    EXPECT_EQ(ReadFile(dir / "all.csv"), ReadFile(dir / "all2.csv"));
    const auto living = Lines(ReadFile(dir / "living.csv"));
    std::set<std::string> ids;
    for (std::size_t i = 1; i < living.size(); ++i)
        ids.insert(Fields(living[i])[0]);
    std::uint64_t last = 0;
    for (std::size_t i = 1; i < living.size(); ++i) {
        const auto fields = Fields(living[i]);
        const std::uint64_t id = std::stoull(fields[0]);
        EXPECT_GT(id, last) << "ascending ids";
        last = id;
        if (fields[1] != "[]") {
            EXPECT_TRUE(ids.count(fields[1].substr(1, fields[1].size() - 2))) << living[i];
        }
    }
    EXPECT_EQ(EndedAndLiving(ReadFile(dir / "living.csv")).second.size(), 20u);
}

// A knob's key column comes after the existing keys, only when it takes more than one value; a
// sweep of today keeps its header and rows.
TEST(RunnerLineage, KnobsAreKeyedOnlyWhenSwept)
{
    const std::vector<std::string> base = { "--seed", "3", "--steps", "20", "--food-gain", "0,10" };
    const Result today = RunSim(base);
    const Result same = RunSim(With(base, { "--mutation", "0.3", "--health-loss", "2",
        "--offspring-health", "100", "--food-amount", "20", "--contest", "symmetric" }));
    ASSERT_EQ(today.status, 0) << today.err;
    EXPECT_EQ(same.out, today.out) << "the defaults given change nothing";
    const Result swept = RunSim(With(base, { "--mutation", "0:0.3:0.15", "--contest",
        "symmetric,lost-prize", "--flitters", "20,21" }));
    ASSERT_EQ(swept.status, 0) << swept.err;
    const auto lines = Lines(swept.out);
    EXPECT_EQ(lines[0],
        "run,seed,food_gain,win_prize,lost_prize,flitters,food,mutation,contest,step,step_count,"
        "avg_age,avg_health,life_level");
    // Numbered with lost prize, then mutation, then the contest inside the counts: run 1 is
    // the lost-prize contest, run 2 the next mutation.
    EXPECT_EQ(lines[1].substr(0, 37), "0,3,0,10,-10,20,30,0,symmetric,0,0,1,");
    EXPECT_EQ(lines[1 + 21].substr(0, 38), "1,4,0,10,-10,20,30,0,lost-prize,0,0,1,");
    EXPECT_EQ(lines[1 + 42].substr(0, 40), "2,5,0,10,-10,20,30,0.15,symmetric,0,0,1,");
    EXPECT_EQ(lines.size(), 1u + 2 * 2 * 3 * 2 * 21);
}

TEST(RunnerLineage, AKnobGivenWithLoadForksTheSavedRun)
{
    TTempDir dir;
    ASSERT_EQ(RunSim({ "--seed", "6", "--steps", "300", "--health-loss", "5", "--save",
                  dir / "w.json", "--quiet" })
                  .status,
        0);
    const Result kept = RunSim({ "--load", dir / "w.json", "--steps", "200", "--quiet" });
    const Result straight = RunSim({ "--seed", "6", "--steps", "500", "--health-loss", "5" });
    const Result forked
        = RunSim({ "--load", dir / "w.json", "--steps", "200", "--health-loss", "1", "--quiet" });
    ASSERT_EQ(kept.status, 0) << kept.err;
    ASSERT_EQ(forked.status, 0) << forked.err;
    EXPECT_EQ(Lines(kept.out).back(), Lines(straight.out).back()) << "the world's own knob";
    EXPECT_NE(Lines(forked.out).back(), Lines(kept.out).back()) << "the knob given";
}

} // namespace
