// The grid index against the scanning reference: the same answers to every question on random
// worlds of many shapes, and the same worlds from whole runs, with slots moved by hand.
#include "GridIndex.h"
#include "Rules.h"
#include "ScanIndex.h"
#include "WorldFixture.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace FlittersTest;

namespace {

struct Shape {
    const char* name;
    std::size_t flitters, food;
    std::int32_t width, height, foodGain, winPrize;
    int steps;
};

// Densities from the smallest garden the counts allow to a near-empty one, the widest garden,
// and the parameters' corners.
const Shape Shapes[] = {
    { "one of each in the smallest garden", 1, 1, 3, 1, 50, 25, 300 },
    { "one of each, 10000 wide", 1, 1, 10000, 1, 0, 10, 300 },
    { "default counts", 20, 30, 305, 193, 30, 10, 400 },
    { "default counts crowded", 20, 30, 17, 3, 50, -25, 400 },
    { "default density at 100 times", 2000, 3000, 3050, 1930, 50, 25, 40 },
    { "crowded", 200, 100, 20, 16, 50, 25, 200 },
    { "crowded without food gain", 150, 150, 301, 1, 0, -25, 200 },
    { "many flitters, one food item", 1000, 1, 60, 50, 50, 25, 100 },
    { "one flitter, many food items", 1, 1000, 50, 40, 50, -25, 200 },
    { "sparse in the widest garden", 300, 200, 10000, 7, 20, 10, 100 },
    { "sparse and square", 500, 700, 4000, 4000, 50, 25, 60 },
    { "food everywhere", 100, 3000, 80, 60, 10, 5, 100 },
    { "prizes at the 32-bit limits", 100, 100, 40, 30, 50, 2147483647, 150 },
};

TWorld MakeWorld(const Shape& s, std::uint32_t seed)
{
    TWorld w(s.flitters, s.food);
    w.Random.Seed(seed);
    w.FieldWidth = s.width;
    w.FieldHeight = s.height;
    w.FoodGain = s.foodGain;
    w.WinPrize = s.winPrize;
    return w;
}

TEST(GridIndex, StepsLikeTheScanningReference)
{
    for (const Shape& s : Shapes) {
        TWorld grid = MakeWorld(s, 4321);
        TWorld scan = grid;
        InitPopulation(grid, TIndexKind::Grid);
        InitPopulation(scan, TIndexKind::Scanning);
        ASSERT_TRUE(SameState(grid, scan)) << s.name << ": after set-up";
        for (int step = 1; step <= s.steps; ++step) {
            StepPopulation(grid, TIndexKind::Grid);
            StepPopulation(scan, TIndexKind::Scanning);
            const auto same = SameState(grid, scan);
            ASSERT_TRUE(same) << s.name << ": at step " << step;
        }
        ExpectSound(grid);
        // Within its allowance of 64 bytes a slot and a bit a cell, which a sweep's memory
        // bound counts on.
        const std::size_t cells = std::size_t(s.width) * std::size_t(s.height);
        EXPECT_LE(grid.IndexCache().Bytes(), 64 * (s.flitters + s.food) + cells / 8 + 64) << s.name;
    }
}

// The same with the grid index asking memory ahead as a large one does: the turns' prefetches
// and the regrowth's hints, with the cells it draws taken from a copy of the random source,
// must change no answer. In the crowded gardens a drawn cell is often found held, which makes
// the copy start again from the source.
TEST(GridIndex, StepsLikeTheScanningReferenceWhenAskingAhead)
{
    for (const Shape& s : Shapes) {
        TWorld grid = MakeWorld(s, 8765);
        InitPopulation(grid, TIndexKind::Scanning);
        TWorld scan = grid;
        ASSERT_TRUE(TGridIndex::Serves(grid)) << s.name;
        TGridIndex index;
        index.PrefetchFrom(0);
        for (int step = 1; step <= s.steps; ++step) {
            index.Sync(grid);
            Rules::Step(grid, index);
            StepPopulation(scan, TIndexKind::Scanning);
            ASSERT_TRUE(SameState(grid, scan)) << s.name << ": at step " << step;
        }
    }
}

TEST(GridIndex, DefaultWorldsStepAlikeWithEveryIndex)
{
    TWorld automatic = SeededWorld(99, 305, 193, 40, 20);
    TWorld grid = automatic, scan = automatic;
    for (int step = 1; step <= 2000; ++step) {
        StepPopulation(automatic);
        StepPopulation(grid, TIndexKind::Grid);
        StepPopulation(scan, TIndexKind::Scanning);
        ASSERT_TRUE(SameState(automatic, scan)) << "lanes at step " << step;
        ASSERT_TRUE(SameState(grid, scan)) << "grid at step " << step;
    }
}

// The rules' knobs, changed between steps: the grid's fittest search follows the health loss of
// each step.
TEST(GridIndex, KnobsStepAlikeWithEveryIndex)
{
    TWorld automatic = SeededWorld(7, 305, 193, 30, 15);
    automatic.Mutation = 0.9;
    automatic.OffspringHealth = 40;
    automatic.FoodAmount = 5;
    automatic.LostPrize = -4;
    automatic.ContestRule = TContestRule::LostPrize;
    TWorld grid = automatic, scan = automatic;
    const std::int32_t losses[] = { 7, 0, 13, 1 };
    std::uint64_t births = 0;
    for (int step = 1; step <= 2000; ++step) {
        for (TWorld* w : { &automatic, &grid, &scan })
            w->HealthLoss = losses[(step / 300) % 4];
        StepPopulation(automatic);
        StepPopulation(grid, TIndexKind::Grid);
        StepPopulation(scan, TIndexKind::Scanning);
        births += scan.Tally.Births;
        ASSERT_TRUE(SameState(automatic, scan)) << "lanes at step " << step;
        ASSERT_TRUE(SameState(grid, scan)) << "grid at step " << step;
    }
    EXPECT_GT(births, 100u) << "the fittest search was asked";
}

// Hand-made changes between steps; the index must notice each. Rows of 60 flitters and 40 food
// items step with the grid index; rows of the default counts with the automatic choice, the
// lane index.
TEST(GridIndex, FollowsSlotsMovedByHandBetweenSteps)
{
    struct Case {
        const char* name;
        void (*change)(TWorld&);
        TIndexKind kind = TIndexKind::Grid;
        std::size_t flitters = 60, food = 40;
    };
    constexpr auto Automatic = TIndexKind::Automatic;
    const Case cases[] = {
        { "default counts: a flitter carried to another free cell",
            [](TWorld& w) { w.Population[4].X = 150, w.Population[4].Y = 3; }, Automatic, 20, 30 },
        { "default counts: two food items on one cell",
            [](TWorld& w) { w.Food[7].X = w.Food[8].X, w.Food[7].Y = w.Food[8].Y; }, Automatic, 20,
            30 },
        { "default counts: a flitter on a food item",
            [](TWorld& w) { w.Population[2].X = w.Food[3].X, w.Population[2].Y = w.Food[3].Y; },
            Automatic, 20, 30 },
        { "default counts: the garden shrunk under the slots",
            [](TWorld& w) { w.FieldWidth = 100, w.FieldHeight = 60; }, Automatic, 20, 30 },
        { "default counts: the garden grown", [](TWorld& w) { w.FieldWidth = 400; }, Automatic, 20,
            30 },
        { "a flitter carried to another cell",
            [](TWorld& w) { w.Population[4].X = 150, w.Population[4].Y = 3; } },
        { "two food items on one cell",
            [](TWorld& w) { w.Food[7].X = w.Food[8].X, w.Food[7].Y = w.Food[8].Y; } },
        { "three flitters on one cell",
            [](TWorld& w) {
                for (int i : { 1, 2, 3 })
                    w.Population[i].X = w.Population[9].X, w.Population[i].Y = w.Population[9].Y;
            } },
        { "a flitter on a food item",
            [](TWorld& w) { w.Population[2].X = w.Food[3].X, w.Population[2].Y = w.Food[3].Y; } },
        { "slots outside the garden",
            [](TWorld& w) {
                w.Population[5].X = -3;
                w.Food[6].Y = 500;
                w.Food[0].X = 2000000000;
            } },
        // A flitter's last answer can stand for several steps; these change what it rests on.
        { "a food item dropped beside a flitter",
            [](TWorld& w) {
                w.Food[5].X = std::min(w.Population[10].X + 1, w.FieldWidth - 1);
                w.Food[5].Y = std::min(w.Population[10].Y + 1, w.FieldHeight - 1);
            } },
        { "every flitter's nearest food item carried to the far corner",
            [](TWorld& w) {
                for (const auto& f : w.Population) {
                    const int j = NearestFood(w, f.X, f.Y);
                    w.Food[j].X = w.FieldWidth - 1, w.Food[j].Y = w.FieldHeight - 1;
                }
            } },
        { "flitters nudged a few cells",
            [](TWorld& w) {
                for (std::size_t i = 0; i < w.Population.size(); i += 3)
                    w.Population[i].X = std::clamp(w.Population[i].X + 5, 0, w.FieldWidth - 1);
            } },
        { "the garden shrunk under the slots",
            [](TWorld& w) { w.FieldWidth = 100, w.FieldHeight = 60; } },
        { "the garden grown", [](TWorld& w) { w.FieldWidth = 400; } },
        { "healths written",
            [](TWorld& w) {
                for (auto& f : w.Population)
                    f.Health = -5;
                w.Population[30].Health = 7;
            } },
        { "more flitters and fewer food items",
            [](TWorld& w) {
                w.Population.resize(70);
                w.Food.resize(11);
            } },
    };
    for (const auto& c : cases) {
        TWorld grid(c.flitters, c.food);
        grid.Random.Seed(77);
        grid.FieldWidth = 305;
        grid.FieldHeight = 193;
        grid.FoodGain = 40;
        grid.WinPrize = 20;
        InitPopulation(grid, c.kind);
        for (int step = 0; step < 50; ++step)
            StepPopulation(grid, c.kind);
        c.change(grid);
        TWorld scan = grid;
        for (int step = 1; step <= 400; ++step) {
            StepPopulation(grid, c.kind);
            StepPopulation(scan, TIndexKind::Scanning);
            const auto same = SameState(grid, scan);
            ASSERT_TRUE(same) << c.name << ": at step " << step;
        }
    }
}

// One field of one slot written from outside between two steps: a flitter's X, Y or health, a
// food item's X or Y, at every slot, of counts that fill no whole block of the pass that
// compares them. The flitters stand at (10 + 3i, 5) with health 50 + i, the food at
// (10 + 3j, 20); the tree of healths is built before the write, as a step's births build it.
TEST(GridIndex, NoticesEachFieldWrittenFromOutside)
{
    constexpr int Flitters = 11, Food = 13;
    auto world = [] {
        TWorld w(Flitters, Food);
        w.FieldWidth = 60;
        w.FieldHeight = 40;
        for (int i = 0; i < Flitters; ++i)
            w.Population[std::size_t(i)] = { 10 + 3 * i, 5, 50 + i, 10, 0.5, 0.0, 0.0 };
        for (int j = 0; j < Food; ++j)
            w.Food[std::size_t(j)] = { 10 + 3 * j, 20, 20 };
        return w;
    };
    auto indexed = [](TWorld& w, TGridIndex& grid) {
        grid.Sync(w);
        ASSERT_EQ(grid.FittestFlitter(), Flitters - 1);
    };
    struct CellCase {
        const char* name;
        bool food;
        TCell by;
    };
    const CellCase cellCases[] = {
        { "a flitter's X", false, { 1, 0 } },
        { "a flitter's Y", false, { 0, 1 } },
        { "a food item's X", true, { 1, 0 } },
        { "a food item's Y", true, { 0, 1 } },
    };
    for (const auto& c : cellCases)
        for (int s = 0; s < (c.food ? Food : Flitters); ++s) {
            TWorld w = world();
            TGridIndex grid;
            indexed(w, grid);
            const TCell was { 10 + 3 * s, c.food ? 20 : 5 };
            const TCell now { was.X + c.by.X, was.Y + c.by.Y };
            std::int32_t& x = c.food ? w.Food[std::size_t(s)].X : w.Population[std::size_t(s)].X;
            std::int32_t& y = c.food ? w.Food[std::size_t(s)].Y : w.Population[std::size_t(s)].Y;
            x = now.X, y = now.Y;
            grid.Sync(w);
            EXPECT_TRUE(grid.Occupied(now.X, now.Y)) << c.name << " of slot " << s;
            EXPECT_FALSE(grid.Occupied(was.X, was.Y)) << c.name << " of slot " << s;
        }
    // Each flitter but the last raised above the rest, and the last, the fittest, lowered below
    // them.
    struct HealthCase {
        int flitter;
        std::int32_t health;
        int fittest;
    };
    std::vector<HealthCase> healthCases;
    for (int i = 0; i + 1 < Flitters; ++i)
        healthCases.push_back({ i, 1000, i });
    healthCases.push_back({ Flitters - 1, -5, Flitters - 2 });
    for (const auto& c : healthCases) {
        TWorld w = world();
        TGridIndex grid;
        indexed(w, grid);
        w.Population[std::size_t(c.flitter)].Health = c.health;
        grid.Sync(w);
        EXPECT_EQ(grid.FittestFlitter(), c.fittest) << "health " << c.health << " of " << c.flitter;
    }
}

TEST(GridIndex, ACopyStepsLikeTheOriginal)
{
    TWorld a = MakeWorld(Shapes[4], 5);
    InitPopulation(a);
    for (int step = 0; step < 10; ++step)
        StepPopulation(a);
    TWorld b = a; // without the index a has built
    TWorld c;
    c = a;
    for (int step = 0; step < 10; ++step)
        for (TWorld* w : { &a, &b, &c })
            StepPopulation(*w);
    EXPECT_TRUE(SameState(a, b));
    EXPECT_TRUE(SameState(a, c));
}

// One flitter at the given cell in a square garden, and enough food items, piled on one cell
// in a far corner, that the garden is cut into small tiles.
TWorld PiledWorld(std::size_t food, std::int32_t side, TCell flitter, TCell pile)
{
    TWorld w(1, food);
    w.FieldWidth = side;
    w.FieldHeight = side;
    w.Population[0].X = flitter.X, w.Population[0].Y = flitter.Y;
    for (auto& f : w.Food)
        f.X = pile.X, f.Y = pile.Y;
    return w;
}

// A flitter's last answer, kept for its next search, must not outlive a carry: food that lands
// by its old cell while it is away is nearer there, once it is carried back, than the item it
// found.
TEST(GridIndex, ALastAnswerEndsWhenItsFlitterIsCarriedAway)
{
    TWorld w = PiledWorld(302, 400, { 100, 100 }, { 390, 390 });
    w.Food[0].X = 110, w.Food[0].Y = 100;
    w.Food[1].X = 390, w.Food[1].Y = 10;
    TGridIndex grid;
    grid.Sync(w);
    grid.TurnBegins(0);
    ASSERT_EQ(grid.NearestFood(100, 100, SearchBound), 0);
    w.Population[0].X = 260;
    grid.Sync(w);
    w.Food[1].X = 101, w.Food[1].Y = 100;
    grid.Sync(w);
    w.Population[0].X = 100;
    grid.Sync(w);
    grid.TurnBegins(0);
    EXPECT_EQ(grid.NearestFood(100, 100, SearchBound), 1);
}

// The flitter whose turn it is may be asked about any cell. A search from far away from it
// leaves it no circle there: food landing by that cell looks for circles through the flitters
// near it, and would not find one.
TEST(GridIndex, ASearchAwayFromTheAskerKeepsNoCircleThere)
{
    TWorld w = PiledWorld(302, 400, { 40, 40 }, { 390, 390 });
    w.Food[0].X = 205, w.Food[0].Y = 200;
    TGridIndex grid;
    grid.Sync(w);
    grid.TurnBegins(0);
    ASSERT_EQ(grid.NearestFood(200, 200, SearchBound), 0);
    grid.FoodMoved(1, { 201, 200 });
    w.Food[1].X = 201, w.Food[1].Y = 200;
    grid.TurnBegins(0);
    EXPECT_EQ(grid.NearestFood(200, 200, SearchBound), 1);
    EXPECT_EQ(TScanIndex(w).NearestFood(200, 200, SearchBound), 1);
}

// A food item that lands inside a flitter's circle while the flitter stands as far from it as
// a circle lets it: on tiles of 16 cells, with 1000 flitters (all but one piled in a corner) and
// 100 food items in 160 x 160 cells (clear circles of radius 16; a drift of 8, half the items'
// mean spacing of 16), the flitter searches at (40, 40), finding item 0 nearer than any other by
// far; it moves 8 cells away on one or both axes, item 1 lands on the far side of the circle, and
// the flitter comes back to where item 1 is the nearer by a little. Item 1 lies on the first cell
// of the flitter's tile that the circle can reach from there: a circle that it did not shrink would
// still answer 0.
TEST(GridIndex, AnItemLandingInACircleShrinksItFromTheFarthestReach)
{
    struct Case {
        const char* name;
        TCell item, away, landing, back;
    };
    const Case cases[] = {
        // 15 cells from the centre on x, the flitter 23 from it: one tile to its right.
        { "along one axis", { 47, 43 }, { 48, 40 }, { 25, 40 }, { 36, 40 } },
        // 11 cells from the centre on both axes, squared distance 242 of the circle's 256; the
        // flitter 19 from it on both, squared 722.
        { "along the diagonal", { 42, 44 }, { 48, 48 }, { 29, 29 }, { 36, 36 } },
    };
    for (const Case& c : cases) {
        TWorld w = PiledWorld(100, 160, { 40, 40 }, { 150, 150 });
        w.Population.resize(1000, w.Population[0]);
        for (std::size_t i = 1; i < w.Population.size(); ++i)
            w.Population[i].X = 150, w.Population[i].Y = 150;
        w.Food[0].X = c.item.X, w.Food[0].Y = c.item.Y;
        TGridIndex grid;
        grid.Sync(w);
        grid.TurnBegins(0);
        ASSERT_EQ(grid.NearestFood(40, 40, SearchBound), 0) << c.name;
        auto moveFlitter = [&](TCell to) {
            grid.FlitterMoved(0, to);
            w.Population[0].X = to.X, w.Population[0].Y = to.Y;
        };
        moveFlitter(c.away);
        grid.FoodMoved(1, c.landing);
        w.Food[1].X = c.landing.X, w.Food[1].Y = c.landing.Y;
        moveFlitter(c.back);
        grid.TurnBegins(0);
        EXPECT_EQ(grid.NearestFood(c.back.X, c.back.Y, SearchBound), 1) << c.name;
        EXPECT_EQ(TScanIndex(w).NearestFood(c.back.X, c.back.Y, SearchBound), 1) << c.name;
    }
}

// Food that lands while another flitter's turn is the last one shrinks a circle by the time
// its flitter's next turn begins, and the circle of the flitter whose turn it is at once. On
// tiles of 16 cells (circles of radius 16), flitter 0 searches from its cell, where item 0 is
// nearest and every other item more than 16 away; then flitter 1's turn begins far off, item 3
// lands nearer to flitter 1 than its item 1, and flitter 1 is asked again without a new turn; then
// item 2 lands a little nearer to flitter 0 than item 0, and flitter 0's next turn must find it.
TEST(GridIndex, FoodLandingInACircleShrinksItByItsNextTurn)
{
    struct Case {
        const char* name;
        TCell flitter, item, landing;
    };
    const Case cases[] = {
        // Squared distances 100 and 98.
        { "beside the circle's centre", { 40, 40 }, { 50, 40 }, { 47, 47 } },
        // 226 and 225: item 2 15 cells to the right, where a circle's radius reaches, from the
        // last column of a tile into the next.
        { "at the circle's reach, across a tile's side", { 47, 40 }, { 46, 55 }, { 62, 40 } },
        // The same upwards, from the first row of a tile: item 2 15 rows above.
        { "at the reach on the other side", { 40, 48 }, { 55, 49 }, { 40, 33 } },
        // 244 and 242, in the tile diagonally next.
        { "across a corner", { 37, 37 }, { 25, 27 }, { 48, 48 } },
    };
    for (const Case& c : cases) {
        const char* const name = c.name;
        TWorld w = PiledWorld(300, 160, c.flitter, { 150, 150 });
        w.Population.push_back(w.Population[0]);
        w.Population[1].X = 120, w.Population[1].Y = 120;
        w.Food[0].X = c.item.X, w.Food[0].Y = c.item.Y;
        w.Food[1].X = 120, w.Food[1].Y = 125;
        TGridIndex grid;
        grid.Sync(w);
        const TCell f = c.flitter;
        grid.TurnBegins(0);
        ASSERT_EQ(grid.NearestFood(f.X, f.Y, SearchBound), 0) << name;
        grid.TurnBegins(1);
        ASSERT_EQ(grid.NearestFood(120, 120, SearchBound), 1) << name;
        grid.FoodMoved(3, { 121, 121 });
        w.Food[3].X = 121, w.Food[3].Y = 121;
        EXPECT_EQ(grid.NearestFood(120, 120, SearchBound), 3) << name;
        grid.FoodMoved(2, c.landing);
        w.Food[2].X = c.landing.X, w.Food[2].Y = c.landing.Y;
        grid.TurnBegins(0);
        EXPECT_EQ(grid.NearestFood(f.X, f.Y, SearchBound), 2) << name;
        EXPECT_EQ(TScanIndex(w).NearestFood(f.X, f.Y, SearchBound), 2) << name;
    }
}

// A flitter's clear circle keeps the two items its search found nearest and answers from where
// they stand now. Each case sets one flitter at 100,100 among food items in a garden of one
// tile, asks from there (which draws the circle), then moves the flitter or items and asks
// again: the nearest item at SearchBound and within TouchBound, worked out by hand, and the
// scan's answers too.
struct CircleEvent {
    enum { Ask, MoveFlitter, MoveFood } kind;
    int j; // the item moved
    TCell cell; // where the flitter or the item goes
    int nearest, touching; // the answers expected from the flitter's cell
};
CircleEvent Ask(int nearest, int touching = -1)
{
    return { CircleEvent::Ask, 0, {}, nearest, touching };
}
CircleEvent Flitter(TCell cell)
{
    return { CircleEvent::MoveFlitter, 0, cell, 0, 0 };
}
CircleEvent Food(int j, TCell cell)
{
    return { CircleEvent::MoveFood, j, cell, 0, 0 };
}

struct CircleCase {
    const char* name;
    std::vector<TCell> food;
    std::vector<CircleEvent> events;
};
const CircleCase CircleCases[] = {
    // 1 and 2 both 9 away, then both 5: the first of equally near ones.
    { "a tie between the two, found so", { { 300, 300 }, { 103, 100 }, { 100, 103 } },
        { Ask(1), Flitter({ 101, 101 }), Ask(1) } },
    // 2 is found nearest (4, before 1 at 8); from 101,101 both are 2 away and 1 comes first.
    { "a tie between the two, the second numbered lower",
        { { 300, 300 }, { 102, 102 }, { 102, 100 } },
        { Ask(2), Flitter({ 101, 101 }), Ask(1, 1) } },
    { "a tie within the touch", { { 300, 300 }, { 99, 99 }, { 101, 101 } }, { Ask(1, 1) } },
    // 1 at 25, 2 at 49; 2 grows again 4 away, then 2 away and touching, then far off.
    { "the second grown again inside the circle and outside",
        { { 300, 300 }, { 105, 100 }, { 100, 107 } },
        { Ask(1), Food(2, { 100, 102 }), Ask(2), Food(2, { 101, 99 }), Ask(2, 2),
            Food(2, { 300, 100 }), Ask(1) } },
    // 1 is eaten and grows far off, where 2 (36 away) is the nearest; then back where it was.
    { "the first away and back", { { 300, 300 }, { 104, 100 }, { 100, 106 }, { 350, 50 } },
        { Ask(1), Food(1, { 350, 350 }), Ask(2), Food(1, { 104, 100 }), Ask(1),
            Flitter({ 101, 101 }), Ask(1) } },
    // Both away: 3, the third found, is the nearest.
    { "both away", { { 300, 300 }, { 104, 100 }, { 100, 106 }, { 100, 110 } },
        { Ask(1), Food(1, { 350, 350 }), Food(2, { 10, 390 }), Ask(3) } },
    // 1 at 25, 2 at 36, 3 at 49, 0 far off. From 97,100 (a drift of 9) 3 is 16 away, 2 45 and
    // 1 64: the third found is the nearest, though the two stand where they were.
    { "the third found nearest after a drift",
        { { 300, 300 }, { 105, 100 }, { 100, 94 }, { 93, 100 } },
        { Ask(1), Flitter({ 97, 100 }), Ask(3) } },
    // Another item lands between the flitter and the two.
    { "another item arrives inside the circle",
        { { 300, 300 }, { 105, 100 }, { 100, 107 }, { 350, 350 } },
        { Ask(1), Food(3, { 101, 101 }), Ask(3, 3) } },
    // 1 at 68, 2 at 81, 0 at 100 from 100,100. From 102,100 (a drift of 4) 0 and 1 are both 64
    // away, exactly sqrt(100) - sqrt(4): the circle cannot tell them apart, and 0 comes first.
    { "a drift to the circle's bound", { { 110, 100 }, { 102, 108 }, { 100, 91 }, { 300, 300 } },
        { Ask(1), Flitter({ 102, 100 }), Ask(0) } },
    // The same one cell short of it: from 101,100 item 1 (65) is nearer than 0 (81).
    { "a drift short of the circle's bound",
        { { 110, 100 }, { 102, 108 }, { 100, 91 }, { 300, 300 } },
        { Ask(1), Flitter({ 101, 100 }), Ask(1) } },
};

TEST(GridIndex, AClearCircleAnswersFromItsTwoItems)
{
    for (const CircleCase& c : CircleCases) {
        TWorld w(1, c.food.size());
        w.FieldWidth = 400;
        w.FieldHeight = 400;
        w.Population[0].X = 100, w.Population[0].Y = 100;
        for (std::size_t j = 0; j < c.food.size(); ++j)
            w.Food[j].X = c.food[j].X, w.Food[j].Y = c.food[j].Y;
        TGridIndex grid;
        grid.Sync(w);
        const TScanIndex scan(w);
        int step = 0;
        for (const CircleEvent& e : c.events) {
            const std::string at = std::string(c.name) + ", event " + std::to_string(step++);
            TFlitter& f = w.Population[0];
            switch (e.kind) {
            case CircleEvent::Ask:
                grid.TurnBegins(0);
                EXPECT_EQ(scan.NearestFood(f.X, f.Y, SearchBound), e.nearest) << at;
                EXPECT_EQ(grid.NearestFood(f.X, f.Y, SearchBound), e.nearest) << at;
                EXPECT_EQ(scan.NearestFood(f.X, f.Y, TouchBound), e.touching) << at;
                EXPECT_EQ(grid.NearestFood(f.X, f.Y, TouchBound), e.touching) << at;
                break;
            case CircleEvent::MoveFlitter:
                grid.FlitterMoved(0, e.cell);
                f.X = e.cell.X, f.Y = e.cell.Y;
                break;
            case CircleEvent::MoveFood:
                grid.FoodMoved(e.j, e.cell);
                w.Food[std::size_t(e.j)].X = e.cell.X, w.Food[std::size_t(e.j)].Y = e.cell.Y;
                break;
            }
        }
    }
}

// The step's search is answered from the four tiles toward the cell's nearer corner only when
// their nearest item is nearer than every cell beyond them. On tiles of 16 cells (1000 flitters,
// all but one piled in a far corner, and 100 food items in 160 x 160 cells), item 0 lies on the
// first cell past one side of the flitter's quadrant and item 1 inside it, both at the same
// distance: the first, item 0, is the answer, which the quadrant alone cannot give. Each side in
// turn is the nearest: from the upper half of a tile on an axis the quadrant takes the next tile
// (from 40 on x, [32, 64), 9 cells from 31), from the lower half the one before (from 39, [16,
// 48), 9 cells from 48); the other axis lies 13 or more cells from its sides. At the garden's
// edge the quadrant is one tile wide there. Last, ties inside, and the nearer in the next tile.
TEST(GridIndex, TheQuadrantAnswersOnlyForWhatLiesBeyondIt)
{
    struct Case {
        const char* name;
        TCell flitter, item0, item1;
        int nearest;
    };
    const Case cases[] = {
        { "past the left side", { 40, 44 }, { 31, 44 }, { 40, 53 }, 0 },
        { "past the top", { 44, 40 }, { 44, 31 }, { 53, 40 }, 0 },
        { "past the right side", { 39, 44 }, { 48, 44 }, { 39, 53 }, 0 },
        { "past the bottom", { 44, 39 }, { 44, 48 }, { 53, 39 }, 0 },
        // The quadrant of 3,46 is [0, 16) x [32, 64): 13 cells from 16 on x, 15 from 31 on y.
        { "past the right side at the garden's left edge", { 3, 46 }, { 16, 46 }, { 3, 59 }, 0 },
        // That of 156,46 is [144, 160) x [32, 64), 13 cells from 143.
        { "past the left side at the garden's right edge", { 156, 46 }, { 143, 46 }, { 156, 59 },
            0 },
        // Both 25 away, in the flitter's tile and in the one diagonally next.
        { "a tie inside, the first in the flitter's tile", { 46, 46 }, { 43, 42 }, { 49, 50 }, 0 },
        { "a tie inside, the first in the next tile", { 46, 46 }, { 49, 50 }, { 43, 42 }, 0 },
        { "the nearer inside, in the next tile", { 46, 46 }, { 49, 50 }, { 44, 43 }, 1 },
    };
    for (const Case& c : cases) {
        TWorld w = PiledWorld(100, 160, c.flitter, { 150, 150 });
        w.Population.resize(1000, w.Population[0]);
        for (std::size_t i = 1; i < w.Population.size(); ++i)
            w.Population[i].X = 150, w.Population[i].Y = 150;
        w.Food[0].X = c.item0.X, w.Food[0].Y = c.item0.Y;
        w.Food[1].X = c.item1.X, w.Food[1].Y = c.item1.Y;
        TGridIndex grid;
        grid.Sync(w);
        grid.TurnBegins(0);
        EXPECT_EQ(TScanIndex(w).NearestFood(c.flitter.X, c.flitter.Y, SearchBound), c.nearest)
            << c.name;
        EXPECT_EQ(grid.NearestFood(c.flitter.X, c.flitter.Y, SearchBound), c.nearest) << c.name;
    }
}

// A circle drawn from the quadrant holds the distance of the third item it found, counted among
// ties: on tiles of 16 cells as above, from 44,44 (13 cells from the quadrant's left and top
// sides) items 0 to 2 lie at squared distances 89, 100, 100 (a tie for the second) or 89, 89,
// 100 (a tie for the first). After a move to 41,40 item 2 is the nearest (25, against item 0's
// 26), which a circle one cell wider than the third's distance would not show.
TEST(GridIndex, ACircleFromTheQuadrantCountsTiesToItsThirdItem)
{
    struct Case {
        const char* name;
        TCell items[3];
    };
    const Case cases[] = {
        { "a tie for the second", { { 36, 39 }, { 36, 38 }, { 38, 36 } } },
        { "a tie for the first", { { 36, 39 }, { 36, 49 }, { 38, 36 } } },
    };
    for (const Case& c : cases) {
        TWorld w = PiledWorld(100, 160, { 44, 44 }, { 150, 150 });
        w.Population.resize(1000, w.Population[0]);
        for (std::size_t i = 1; i < w.Population.size(); ++i)
            w.Population[i].X = 150, w.Population[i].Y = 150;
        for (std::size_t j = 0; j < 3; ++j)
            w.Food[j].X = c.items[j].X, w.Food[j].Y = c.items[j].Y;
        TGridIndex grid;
        grid.Sync(w);
        grid.TurnBegins(0);
        ASSERT_EQ(grid.NearestFood(44, 44, SearchBound), 0) << c.name;
        grid.FlitterMoved(0, { 41, 40 });
        w.Population[0].X = 41, w.Population[0].Y = 40;
        grid.TurnBegins(0);
        EXPECT_EQ(TScanIndex(w).NearestFood(41, 40, SearchBound), 2) << c.name;
        EXPECT_EQ(grid.NearestFood(41, 40, SearchBound), 2) << c.name;
    }
}

// Random worlds for the question-by-question tests.
struct QuestionCase {
    std::size_t flitters, food;
    std::int32_t width, height;
    bool scatter; // slots on shared cells and outside the garden too
};
const QuestionCase QuestionCases[] = {
    { 1, 1, 1, 3, false },
    { 20, 30, 305, 193, false },
    { 2000, 3000, 3050, 1930, false },
    { 300, 300, 25, 25, false },
    { 50, 80, 10000, 3, false },
    { 40, 40, 30, 20, true },
    { 500, 200, 200, 150, true },
    // Sparse: a few slots in tiles of many cells.
    { 200, 300, 4000, 3000, false },
    { 100, 100, 3000, 3000, true },
};

// A world of the case set up from seed.
TWorld QuestionWorld(const QuestionCase& c, std::uint32_t seed)
{
    TWorld w(c.flitters, c.food);
    w.FieldWidth = c.width;
    w.FieldHeight = c.height;
    w.Random.Seed(seed);
    InitPopulation(w, TIndexKind::Scanning);
    return w;
}

// A coordinate on a side of the garden or up to five cells beyond it.
std::int32_t Around(std::int32_t side, std::mt19937& random)
{
    return std::uniform_int_distribution<std::int32_t>(-5, side + 4)(random);
}

// Every question on random worlds, at random cells in and around the garden, against the scan.
TEST(GridIndex, AnswersLikeTheScanningReference)
{
    const std::int64_t bounds[] = { 0, 1, 2, 3, 4, 5, 50, 10000, 40000 };
    std::mt19937 random(2024);
    for (const auto& c : QuestionCases) {
        TWorld w = QuestionWorld(c, c.flitters);
        auto coordinate = [&](std::int32_t side) { return Around(side, random); };
        if (c.scatter) {
            for (auto& f : w.Population) {
                f.X = coordinate(c.width) / 2;
                f.Y = coordinate(c.height) / 2;
                f.Health = std::uniform_int_distribution<std::int32_t>(-1200, 40)(random);
            }
            for (auto& f : w.Food) {
                f.X = coordinate(c.width) / 2;
                f.Y = coordinate(c.height) / 2;
            }
        }
        TGridIndex grid;
        grid.Sync(w);
        const TScanIndex scan(w);
        const std::string name = std::to_string(c.flitters) + "/" + std::to_string(c.food) + " in "
            + std::to_string(c.width) + " x " + std::to_string(c.height);
        for (int round = 0; round < 3; ++round) {
            for (int q = 0; q < 2000; ++q) {
                const std::int32_t x = coordinate(c.width), y = coordinate(c.height);
                ASSERT_EQ(grid.Occupied(x, y), scan.Occupied(x, y))
                    << name << " at " << x << "," << y;
                const std::int64_t bound = bounds[q % std::size(bounds)];
                ASSERT_EQ(grid.NearestFood(x, y, bound), scan.NearestFood(x, y, bound))
                    << name << " at " << x << "," << y << " within " << bound;
                ASSERT_EQ(grid.NearestNeighbour(x, y, bound), scan.NearestNeighbour(x, y, bound))
                    << name << " at " << x << "," << y << " within " << bound;
            }
            ASSERT_EQ(grid.FittestFlitter(), scan.FittestFlitter()) << name;
            // Moves and changes of health told to the index as the rules tell them.
            for (int m = 0; m < 200; ++m) {
                const int i = std::uniform_int_distribution<int>(0, int(c.flitters) - 1)(random);
                const TCell to { coordinate(c.width), coordinate(c.height) };
                grid.FlitterMoved(i, to);
                w.Population[i].X = to.X;
                w.Population[i].Y = to.Y;
                w.Population[i].Health
                    = std::uniform_int_distribution<std::int32_t>(-1500, 100)(random);
                grid.HealthChanged(i);
                const int j = std::uniform_int_distribution<int>(0, int(c.food) - 1)(random);
                const TCell there { coordinate(c.width), coordinate(c.height) };
                grid.FoodMoved(j, there);
                w.Food[j].X = there.X;
                w.Food[j].Y = there.Y;
                ASSERT_EQ(grid.FittestFlitter(), scan.FittestFlitter()) << name;
            }
        }
    }
}

// The step's questions asked turn by turn as the rules ask them, so that what an index keeps
// for the flitter whose turn it is (the grid index's clear circles) answers them: each turn
// begins, asks for the nearest food from the flitter's cell, moves it one cell when that is
// free, ages it or gives it an offspring's health, asks the two touching questions from there,
// and moves health in a contest; after the turns, food items move. Each answer is checked
// against the scan, and so are questions from other cells in between.
TEST(GridIndex, AnswersLikeTheScanningReferenceTurnByTurn)
{
    std::mt19937 random(77);
    for (const auto& c : QuestionCases) {
        TWorld w = QuestionWorld(c, std::uint32_t(c.food));
        auto coordinate = [&](std::int32_t side) { return Around(side, random); };
        auto step = [&]() { return std::uniform_int_distribution<std::int32_t>(-1, 1)(random); };
        auto chance = [&](double p) { return std::bernoulli_distribution(p)(random); };
        if (c.scatter)
            for (auto& f : w.Food) {
                f.X = coordinate(c.width) / 2;
                f.Y = coordinate(c.height) / 2;
            }
        TGridIndex grid;
        // Prefetching as a large index does, which must change no answer.
        grid.PrefetchFrom(0);
        const TScanIndex scan(w);
        const std::string name = std::to_string(c.flitters) + "/" + std::to_string(c.food) + " in "
            + std::to_string(c.width) + " x " + std::to_string(c.height);
        for (int round = 0; round < 8; ++round) {
            grid.Sync(w);
            for (int i = 0; i < int(c.flitters); ++i) {
                TFlitter& f = w.Population[std::size_t(i)];
                grid.TurnBegins(i);
                const std::string at = name + ", step " + std::to_string(round) + ", turn "
                    + std::to_string(i) + " at " + std::to_string(f.X) + "," + std::to_string(f.Y);
                ASSERT_EQ(grid.NearestFood(f.X, f.Y, SearchBound),
                    scan.NearestFood(f.X, f.Y, SearchBound))
                    << at;
                const TCell to { f.X + step(), f.Y + step() };
                ASSERT_EQ(grid.Occupied(to.X, to.Y), scan.Occupied(to.X, to.Y)) << at;
                if (!scan.Occupied(to.X, to.Y)) {
                    grid.FlitterMoved(i, to);
                    f.X = to.X;
                    f.Y = to.Y;
                }
                if (f.Health >= 0) {
                    f.Health -= DefaultHealthLoss;
                } else {
                    ASSERT_EQ(grid.FittestFlitter(), scan.FittestFlitter()) << at;
                    f.Health = DefaultOffspringHealth;
                }
                grid.HealthChanged(i);
                ASSERT_EQ(
                    grid.NearestFood(f.X, f.Y, TouchBound), scan.NearestFood(f.X, f.Y, TouchBound))
                    << at;
                const int K = scan.NearestNeighbour(f.X, f.Y, TouchBound);
                ASSERT_EQ(grid.NearestNeighbour(f.X, f.Y, TouchBound), K) << at;
                if (K >= 0) {
                    const std::int32_t prize
                        = std::uniform_int_distribution<std::int32_t>(-60, 60)(random);
                    f.Health += prize;
                    w.Population[std::size_t(K)].Health -= prize;
                    grid.HealthChanged(i);
                    grid.HealthChanged(K);
                }
                // Now and then a question from elsewhere between the step's own.
                if (chance(0.1)) {
                    const std::int32_t x = coordinate(c.width), y = coordinate(c.height);
                    ASSERT_EQ(
                        grid.NearestFood(x, y, SearchBound), scan.NearestFood(x, y, SearchBound))
                        << at << ", asked at " << x << "," << y;
                    ASSERT_EQ(grid.NearestNeighbour(x, y, 50), scan.NearestNeighbour(x, y, 50))
                        << at << ", asked at " << x << "," << y;
                }
            }
            ASSERT_EQ(grid.FittestFlitter(), scan.FittestFlitter()) << name;
            for (int j = 0; j < int(c.food); ++j)
                if (chance(0.2)) {
                    const TCell there = c.scatter
                        ? TCell { coordinate(c.width), coordinate(c.height) }
                        : RandomFreePlace(w);
                    grid.FoodMoved(j, there);
                    w.Food[std::size_t(j)].X = there.X;
                    w.Food[std::size_t(j)].Y = there.Y;
                }
        }
    }
}

// A flitter carried out of the garden and back as the rules tell moves: out of its tile's list
// into the slots outside, from one outside cell to another, and back into a tile's list. After
// each move every cell in and around the garden is held, and touched, as the scan says.
TEST(GridIndex, FollowsAFlitterCarriedAcrossTheGardensEdge)
{
    const QuestionCase c { 40, 40, 30, 20, false };
    TWorld w = QuestionWorld(c, 5);
    TGridIndex grid;
    grid.Sync(w);
    const TScanIndex scan(w);
    struct Move {
        const char* name;
        TCell to;
    };
    const Move moves[] = {
        { "just left of the garden", { -1, 7 } },
        { "to another cell outside", { -1, 8 } },
        { "back in, on the first column", { 0, 11 } },
        { "below the last row", { 12, c.height } },
        { "beyond the corner", { c.width + 1, -2 } },
        { "back in, in the middle", { 15, 10 } },
    };
    const int i = 3;
    for (const auto& m : moves) {
        ASSERT_FALSE(scan.Occupied(m.to.X, m.to.Y)) << m.name << ": a free cell to move to";
        grid.FlitterMoved(i, m.to);
        w.Population[i].X = m.to.X;
        w.Population[i].Y = m.to.Y;
        for (std::int32_t y = -3; y < c.height + 3; ++y)
            for (std::int32_t x = -3; x < c.width + 3; ++x) {
                ASSERT_EQ(grid.Occupied(x, y), scan.Occupied(x, y))
                    << m.name << ": at " << x << "," << y;
                for (const std::int64_t bound : { TouchBound, std::int64_t { 50 } })
                    ASSERT_EQ(grid.NearestNeighbour(x, y, bound), scan.NearestNeighbour(x, y, bound))
                        << m.name << ": at " << x << "," << y << " within " << bound;
            }
    }
}

TEST(GridIndex, FittestKeepsTheStartAndTheFirstOfEquals)
{
    TWorld w = ParkedWorld();
    TGridIndex grid;
    grid.Sync(w);
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::int32_t>> healths; // flitter, health, in turn
        int expected;
    };
    const Case cases[] = {
        { "all at -1000 or lower", { { 0, -1000 } }, 0 },
        { "one above the start", { { 6, -999 } }, 6 },
        { "first of equals", { { 15, 40 }, { 11, 40 } }, 11 },
        { "the fittest drops", { { 11, -3000 } }, 15 },
        { "a later one rises above", { { 19, 2147483647 } }, 19 },
    };
    for (auto& f : w.Population)
        f.Health = -2000;
    for (int i = 0; i < 20; ++i)
        grid.HealthChanged(i);
    for (const auto& c : cases) {
        for (const auto& [i, health] : c.healths) {
            w.Population[i].Health = health;
            grid.HealthChanged(i);
        }
        EXPECT_EQ(grid.FittestFlitter(), c.expected) << c.name;
    }
}

// Within a step the tree keeps each flitter's health one ageing up from its turn on; turns
// that change no health, and the fittest asked for between turns, must not upset that.
TEST(GridIndex, FittestFollowsAgeingThroughAStep)
{
    TWorld w = ParkedWorld();
    for (int i = 0; i < 20; ++i)
        w.Population[i].Health = 50 - i % 4;
    TGridIndex grid;
    grid.Sync(w);
    const TScanIndex scan(w);
    ASSERT_EQ(grid.FittestFlitter(), scan.FittestFlitter());
    for (int i = 0; i < 20; ++i) {
        grid.TurnBegins(i);
        // Every third turn changes no health; the others age their flitter, and one of them
        // also lowers a flitter whose turn is still to come.
        if (i % 3 != 1) {
            w.Population[i].Health -= w.HealthLoss;
            grid.HealthChanged(i);
        }
        if (i == 6) {
            w.Population[12].Health -= 1;
            grid.HealthChanged(12);
        }
        ASSERT_EQ(grid.FittestFlitter(), scan.FittestFlitter()) << "after turn " << i;
    }
}

} // namespace
