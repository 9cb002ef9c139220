// The phylogeny table: rows worked out by hand for a scripted world, the table of the living as
// the full table's living and their ancestors, and the files a sweep writes.
#include "Lineage.h"
#include "Plan.h"
#include "RowSink.h"
#include "Scheduler.h"
#include "TextLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace Engine;
using Flitters::TWorld;

// Four flitters far apart on a 100 x 100 garden, out of each other's and the food's reach.
TWorld Parked()
{
    TWorld w(4, 2);
    w.FieldWidth = w.FieldHeight = 100;
    for (int i = 0; i < 4; ++i)
        w.Population[std::size_t(i)] = { 10 + 20 * i, 10, 50, 5, 0.25 * (i + 1), 0.5, 0.0 };
    w.Food[0] = { 90, 90, 20 };
    w.Food[1] = { 90, 70, 20 };
    w.Elapsed = 7;
    Flitters::NumberIndividuals(w);
    return w;
}

std::string Table(TWorld w, TLineageOf of, int steps, const std::vector<int>& dieAt = {},
    const std::vector<int>& slots = {})
{
    TLineage lineage(of);
    std::string out(TLineage::Header());
    lineage.Start(w);
    for (int s = 1; s <= steps; ++s) {
        for (std::size_t k = 0; k < dieAt.size(); ++k)
            if (dieAt[k] == s)
                w.Population[std::size_t(slots[k])].Health = -1;
        Flitters::StepPopulation(w);
        lineage.Stepped(w, out);
    }
    lineage.Finish(w, out);
    return out;
}

// Step 8: slots 1 and 2 die. At slot 1's turn slot 0 has aged (health 48) and slot 3 not yet
// (50): slot 3 (id 4) is the fittest; slot 1's newborn (id 5, health 100) is then the fittest
// for slot 2. The world's first numbers were given at step 7, ages 5: born at step 3. Traits:
// strength, food pull, centre pull.
TEST(Lineage, RowsOfAScriptedWorld)
{
    TWorld w = Parked();
    const std::string all = Table(w, TLineageOf::All, 2, { 1, 1 }, { 1, 2 });
    const auto lines = Lines(all);
    ASSERT_EQ(lines.size(), 1u + 2 + 4);
    EXPECT_EQ(lines[0],
        "id,ancestor_list,blend_parent,origin_time,destruction_time,generation,strength,"
        "food_pull,centre_pull,age,meals,children");
    EXPECT_EQ(lines[1], "2,[],,3,8,0,0.5,0,0.5,5,0,0");
    EXPECT_EQ(lines[2], "3,[],,3,8,0,0.75,0,0.5,5,0,0");
    // The living after step 9, in slot order: ages 7, and 2 for the newborns.
    EXPECT_EQ(lines[3], "1,[],,3,,0,0.25,0,0.5,7,0,0");
    EXPECT_TRUE(lines[4].starts_with("5,[4],2,8,,1,")) << lines[4];
    EXPECT_TRUE(lines[4].ends_with(",2,0,1")) << lines[4];
    EXPECT_TRUE(lines[5].starts_with("6,[5],3,8,,2,")) << lines[5];
    EXPECT_TRUE(lines[5].ends_with(",2,0,0")) << lines[5];
    EXPECT_EQ(lines[6], "4,[],,3,,0,1,0,0.5,7,0,1");

    // Every health negative: slot 0 is its own fittest parent and no blend parent.
    TWorld low = Parked();
    for (auto& f : low.Population)
        f.Health = -5;
    const auto own = Lines(Table(low, TLineageOf::All, 1));
    ASSERT_EQ(own.size(), 1u + 4 + 4);
    EXPECT_EQ(own[1], "1,[],,3,8,0,0.25,0,0.5,5,0,1");
    EXPECT_TRUE(own[5].starts_with("5,[1],,8,,1,")) << own[5];
    EXPECT_TRUE(own[6].starts_with("6,[5],2,8,,2,")) << own[6];
}

// The table of the living from the full table: the living, and the parent of every row kept,
// by ascending id.
std::string LivingOf(const std::string& all)
{
    auto lines = Lines(all);
    std::map<std::uint64_t, std::string> rows;
    std::map<std::uint64_t, std::uint64_t> parent;
    std::vector<std::uint64_t> living;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::istringstream fields(lines[i]);
        std::string id, ancestors, blend, born, died;
        std::getline(fields, id, ',');
        std::getline(fields, ancestors, ',');
        std::getline(fields, blend, ',');
        std::getline(fields, born, ',');
        std::getline(fields, died, ',');
        const std::uint64_t n = std::stoull(id);
        rows[n] = lines[i];
        parent[n] = ancestors == "[]" ? 0 : std::stoull(ancestors.substr(1));
        if (died.empty())
            living.push_back(n);
    }
    std::set<std::uint64_t> kept;
    for (std::uint64_t n : living)
        for (; n != 0 && kept.insert(n).second; n = parent[n])
            EXPECT_TRUE(rows.count(n)) << "the full table names " << n << " and holds it";
    std::string out = lines[0] + "\n";
    for (const std::uint64_t n : kept)
        out += rows[n] + "\n";
    return out;
}

TEST(Lineage, TheLivingAreTheFullTablesLivingAndTheirAncestors)
{
    for (const std::int32_t foodGain : { 0, 30 }) {
        TWorld w(20, 30);
        w.Random.Seed(5);
        w.FieldWidth = 60;
        w.FieldHeight = 40;
        w.FoodGain = foodGain;
        w.WinPrize = 10;
        Flitters::InitPopulation(w);
        const std::string all = Table(w, TLineageOf::All, 3000);
        const std::string living = Table(w, TLineageOf::Living, 3000);
        EXPECT_GT(Lines(all).size(), 200u) << "many lives ended";
        EXPECT_EQ(living, LivingOf(all)) << foodGain;
    }
}

// Held lives stay bounded by the ancestry of the living over a long run.
TEST(Lineage, TheLivingHoldOnlyTheirAncestry)
{
    TWorld w(20, 30);
    w.Random.Seed(11);
    w.FieldWidth = 305;
    w.FieldHeight = 193;
    w.FoodGain = 20;
    w.WinPrize = 10;
    Flitters::InitPopulation(w);
    TLineage lineage(TLineageOf::Living);
    lineage.Start(w);
    std::string out;
    std::uint64_t births = 0;
    for (int s = 0; s < 20000; ++s) {
        Flitters::StepPopulation(w);
        births += w.Tally.Births;
        lineage.Stepped(w, out);
    }
    EXPECT_TRUE(out.empty()) << "nothing is written before the end";
    EXPECT_GT(births, 2000u);
    std::uint64_t deepest = 0;
    for (const auto& who : w.Individuals)
        deepest = std::max(deepest, who.Generation);
    // Each held life is an ancestor of a living flitter: at most one per generation per line.
    EXPECT_LE(lineage.HeldLives(), 20 * deepest);
    EXPECT_LT(lineage.HeldLives(), births / 2);
}

// The rows at a run's end handed on in pieces are the same rows, each piece ending on a whole
// row; the held lives of the living's table come in id order among them.
TEST(Lineage, TheEndsRowsInPiecesAreTheSameRows)
{
    TWorld w(400, 400);
    w.Random.Seed(8);
    w.FieldWidth = w.FieldHeight = 100;
    w.FoodGain = 25;
    w.WinPrize = 10;
    Flitters::InitPopulation(w);
    for (const TLineageOf of : { TLineageOf::All, TLineageOf::Living }) {
        TWorld run = w;
        TLineage whole(of), pieced(of);
        whole.Start(run);
        pieced.Start(run);
        std::string wholeRows, piecedRows;
        for (int s = 0; s < 200; ++s) {
            Flitters::StepPopulation(run);
            whole.Stepped(run, wholeRows);
            pieced.Stepped(run, piecedRows);
        }
        std::vector<std::string> pieces;
        pieced.Finish(run, piecedRows, TRowPieces(1, [&](std::string& rows) {
            pieces.push_back(rows);
            rows.clear();
        }));
        whole.Finish(run, wholeRows);
        // 400 living rows and more, some 30 KB: several blocks, each a piece.
        EXPECT_GT(pieces.size(), 2u);
        std::string joined;
        for (const std::string& piece : pieces) {
            ASSERT_FALSE(piece.empty());
            EXPECT_EQ(piece.back(), '\n');
            joined += piece;
        }
        EXPECT_TRUE(joined + piecedRows == wholeRows);
        EXPECT_GT(Lines(wholeRows).size(), 400u);
    }
}

struct TTempDir {
    std::filesystem::path Path;
    TTempDir()
    {
        char pattern[] = "/tmp/aflitters-lineage-XXXXXX";
        Path = ::mkdtemp(pattern);
    }
    ~TTempDir() { std::filesystem::remove_all(Path); }
};

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Lineage, ASweepWritesATableForEachRun)
{
    TTempDir dir;
    TRunConfig config;
    config.Seed = 3;
    config.Steps = 400;
    config.FoodGains = { 0, 40 };
    config.Report = TReport::Summary;
    config.LineagePath = (dir.Path / "lineage-{run}.csv").string();
    TStringSink sink;
    TRunToEnd poll;
    TSchedule schedule;
    schedule.Jobs = 2;
    ASSERT_EQ(RunSweep(config, sink, poll, schedule).Status, TSweepResult::Done);
    const TPlan plan(config);
    for (std::uint64_t k = 0; k < 2; ++k) {
        const std::string path = (dir.Path / ("lineage-" + std::to_string(k) + ".csv")).string();
        EXPECT_EQ(ReadFile(path), Table(MakeWorld(config, plan[k]), TLineageOf::All, 400)) << k;
    }

    config.LineagePath = (dir.Path / "lineage.csv").string();
    EXPECT_THROW(RunSweep(config, sink, poll), TConfigError) << "several runs need {run}";
    config.FoodGains = { 0 };
    config.LineageOf = TLineageOf::Living;
    ASSERT_EQ(RunSweep(config, sink, poll).Status, TSweepResult::Done);
    EXPECT_EQ(ReadFile(config.LineagePath),
        Table(MakeWorld(config, plan[0]), TLineageOf::Living, 400));
}

} // namespace
