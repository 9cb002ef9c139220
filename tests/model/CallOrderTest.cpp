// The order in which the rules call a spatial index, pinned call by call: a recording index
// around the scanning one logs a scripted set-up and step. The grid index's tree of healths
// and its clear circles rely on this order (SpatialIndex.h), so a change to the rules that
// changes it must change this test too, and look at what relies on it.
#include "Rules.h"
#include "ScanIndex.h"
#include "WorldFixture.h"

#include <string>
#include <vector>

using namespace FlittersTest;

namespace {

// Answers as the scanning index does and logs every call, with the world's state where the
// order matters: a moving slot's old cell (still in the world) and a health just written.
class TRecordingIndex {
public:
    explicit TRecordingIndex(const TWorld& world) : World(world), Scan(world) { }

    bool Occupied(std::int32_t x, std::int32_t y) const
    {
        Log("occupied " + Cell(x, y));
        return Scan.Occupied(x, y);
    }
    int NearestFood(std::int32_t x, std::int32_t y, std::int64_t bound) const
    {
        Log("food near " + Cell(x, y) + " below " + std::to_string(bound));
        return Scan.NearestFood(x, y, bound);
    }
    int NearestNeighbour(std::int32_t x, std::int32_t y, std::int64_t bound) const
    {
        Log("neighbour near " + Cell(x, y) + " below " + std::to_string(bound));
        return Scan.NearestNeighbour(x, y, bound);
    }
    int FittestFlitter()
    {
        Log("fittest");
        return Scan.FittestFlitter();
    }
    void FlitterMoved(int I, TCell cell)
    {
        const TFlitter& f = World.Population[std::size_t(I)];
        Log("flitter " + std::to_string(I) + " " + Cell(f.X, f.Y) + " -> " + Cell(cell.X, cell.Y));
    }
    void FoodMoved(int J, TCell cell)
    {
        const TFood& f = World.Food[std::size_t(J)];
        Log("food " + std::to_string(J) + " " + Cell(f.X, f.Y) + " -> " + Cell(cell.X, cell.Y));
    }
    void HealthChanged(int I)
    {
        Log("health " + std::to_string(I) + " = "
            + std::to_string(World.Population[std::size_t(I)].Health));
    }
    void TurnBegins(int I) { Log("turn " + std::to_string(I)); }

    mutable std::vector<std::string> Calls;

private:
    static std::string Cell(std::int32_t x, std::int32_t y)
    {
        return std::to_string(x) + "," + std::to_string(y);
    }
    void Log(std::string call) const { Calls.push_back(std::move(call)); }

    const TWorld& World;
    TScanIndex Scan;
};

static_assert(SpatialIndex<TRecordingIndex>);

// Raw outputs for free-cell searches in turn, each given as the cells it draws; after each of
// the first `born` searches, the three traits of a newborn, each drawn as 0.5.
std::vector<std::uint32_t> Draws(
    const TWorld& w, const std::vector<std::vector<TCell>>& searches, std::size_t born)
{
    std::vector<std::uint32_t> raw;
    for (std::size_t k = 0; k < searches.size(); ++k) {
        for (const auto r : CellDraws(w, searches[k]))
            raw.push_back(r);
        if (k < born)
            raw.insert(raw.end(), 3, TRandom::RawForReal(0.5));
    }
    return raw;
}

TEST(CallOrder, ASetUpPlacesEachFlitterThenEachFoodItem)
{
    TWorld w(2, 1);
    w.FieldWidth = 10;
    w.FieldHeight = 10;
    // Flitter 0 draws the cell flitter 1 still holds from before, then a free one.
    w.Population[1].X = 4, w.Population[1].Y = 4;
    w.Random.Script(Draws(w, { { { 4, 4 }, { 2, 3 } }, { { 5, 6 } }, { { 2, 3 }, { 7, 1 } } }, 2));
    TRecordingIndex index(w);
    Rules::SetUp(w, index);
    const std::vector<std::string> expected {
        "occupied 4,4",
        "occupied 2,3",
        "flitter 0 0,0 -> 2,3",
        "health 0 = 20",
        "occupied 5,6",
        "flitter 1 4,4 -> 5,6",
        "health 1 = 20",
        "occupied 2,3",
        "occupied 7,1",
        "food 0 0,0 -> 7,1",
    };
    EXPECT_EQ(index.Calls, expected);
    EXPECT_TRUE(w.Random.ScriptDone());
}

// One step of three flitters and three food items, worked out by hand: flitter 0 moves, ages,
// eats and wins a contest against flitter 1; flitter 1 moves and ages beside an item it does
// not touch diagonally; flitter 2, below zero, moves and is replaced by an offspring of the
// fittest; then the eaten-up item regrows.
TEST(CallOrder, AStepTakesEachTurnsStagesInOrderThenRegrows)
{
    TWorld w(3, 3);
    w.FieldWidth = 20;
    w.FieldHeight = 20;
    w.FoodGain = 5;
    w.WinPrize = 3;
    // Every flitter pulled only toward its nearest food item.
    w.Population[0] = { 5, 5, 10, 3, 0.5, 0.0, 1.0 };
    w.Population[1] = { 7, 5, 20, 3, 0.1, 0.0, 1.0 };
    w.Population[2] = { 18, 2, -1, 9, 0.3, 0.0, 1.0 };
    w.Food[0] = { 7, 7, 20 };
    w.Food[1] = { 15, 15, 0 };
    w.Food[2] = { 0, 19, 20 };
    // The offspring draws flitter 0's cell, then a free one, then its three traits; the
    // regrown item a free cell.
    w.Random.Script(Draws(w, { { { 6, 6 }, { 10, 10 } }, { { 3, 3 } } }, 1));
    NumberIndividuals(w); // as StepPopulation does for a world made by hand
    TRecordingIndex index(w);
    Rules::Step(w, index);
    const std::vector<std::string> expected {
        "turn 0",
        "food near 5,5 below 10000",
        "occupied 6,6",
        "flitter 0 5,5 -> 6,6",
        "health 0 = 8", // ageing
        "food near 6,6 below 3",
        "health 0 = 13", // a meal from item 0
        "neighbour near 6,6 below 3",
        "health 0 = 16", // 0.5 x 13 beats 0.1 x 20
        "health 1 = 17",
        "turn 1",
        "food near 7,5 below 10000",
        "occupied 7,6",
        "flitter 1 7,5 -> 7,6",
        "health 1 = 15",
        "food near 7,6 below 3", // item 0 is straight below: no meal
        "neighbour near 7,6 below 3", // flitter 0 shares the row
        "turn 2",
        "food near 18,2 below 10000",
        "occupied 17,3",
        "flitter 2 18,2 -> 17,3",
        "fittest",
        "occupied 6,6",
        "occupied 10,10",
        "flitter 2 17,3 -> 10,10",
        "health 2 = 100",
        "food near 10,10 below 3",
        "neighbour near 10,10 below 3",
        "occupied 3,3",
        "food 1 15,15 -> 3,3",
    };
    EXPECT_EQ(index.Calls, expected);
    EXPECT_TRUE(w.Random.ScriptDone());
    EXPECT_EQ(w.Tally, (TStepTally { 1, 1, 1, 1 }));
    // The offspring of flitter 0 (Strength 0.5) and the replaced one (0.3), with a draw of 0.5.
    EXPECT_DOUBLE_EQ(w.Population[2].Strength, 0.4);
    EXPECT_EQ(w.Food[0].Amount, 15);
    EXPECT_EQ(w.Food[1].Amount, 20);
}

} // namespace
