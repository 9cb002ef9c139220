// The step's rules on hand-made worlds, and the whole step against a literal composition of
// its routines over long runs.
#include "WorldFixture.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

using namespace FlittersTest;

namespace {

// Sets up small worlds by hand, calls one routine or a whole step, and checks the numbers the
// rules give. Most cases start from ParkedWorld and overwrite just the slots they need; where
// chance matters, the random source is scripted with the raw draws the routine will take, in the
// order it takes them. The later tests run seeded worlds for many steps and compare the step with
// LiteralStep, which applies the same routines one after another. The last ones count how often a
// crowded garden's drawing asks a stop poll, and check the warning text for such gardens.
TEST(Sign, OfReals)
{
    // 1e-300 must still give 1, so the sign is taken without any tolerance around zero, while both
    // zeros give 0.
    const std::pair<double, std::int32_t> cases[]
        = { { 0.3, 1 }, { -0.3, -1 }, { 0.0, 0 }, { -0.0, 0 }, { 1e-300, 1 }, { -1e300, -1 } };
    for (auto [r, s] : cases)
        EXPECT_EQ(Sign(r), s) << r;
}

TEST(UpdateFoodCentre, RoundsTheMeanOfAllThirtyItems)
{
    struct Case {
        const char* name;
        std::int32_t first, rest; // food 1's X and Y, then every other's
        std::int32_t expected;
    };
    // The sum is first + 29 * rest. 25 + 290 = 315 gives 10.5, which goes to the even 10; 26 + 319
    // = 345 gives 11.5, which goes to the even 12. Both ties are needed: rounding halves up would
    // fail the first, and rounding halves down the second.
    const Case cases[] = {
        { "exact", 10, 10, 10 }, { "just below a half", 24, 10, 10 }, // 314 / 30
        { "a half rounds down to even", 25, 10, 10 }, // 315 / 30 = 10.5
        { "a half rounds up to even", 26, 11, 12 }, // 345 / 30 = 11.5
        { "just above a half", 27, 11, 12 }, // 346 / 30
    };
    for (const auto& c : cases) {
        TWorld w = ParkedWorld();
        for (auto& f : w.Food)
            f = { c.rest, c.rest, -5 }; // eaten-up items count too
        // X and Y get the same sums, so one expected number serves both axes of the centre.
        w.Food[0].X = w.Food[0].Y = c.first;
        UpdateFoodCentre(w);
        EXPECT_EQ(w.FoodCentre, (TCell { c.expected, c.expected })) << c.name;
    }
}

TEST(NearestFood, FirstOfTheNearestWithinTheBound)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, TCell>> food; // index, cell
        int expected;
    };
    // Indices count from 0, so "item 1" is index 0. Item 6 at (99, 14) has squared distance 9801 +
    // 196 = 9997 and is found; at (100, 0) it has 10000 and is not. In the tie, index 9 is placed
    // before index 5, yet 5 wins: slot order decides, not the order of placing.
    const Case cases[] = {
        { "nearest wins", { { 4, { 3, 0 } }, { 7, { 1, 1 } } }, 7 },
        { "first of equals wins", { { 9, { 2, 0 } }, { 5, { 0, 2 } } }, 5 },
        { "squared distance 9997 is in reach", { { 6, { 99, 14 } } }, 6 },
        { "100 cells away falls back to item 1", { { 6, { 100, 0 } } }, 0 },
        { "nothing near falls back to item 1", {}, 0 },
    };
    for (const auto& c : cases) {
        TWorld w = ParkedWorld();
        // Item 1 is moved away too, so a result of 0 can only be the fallback and not a near item.
        for (auto& f : w.Food)
            f.X = 5000; // out of reach of (0, 0)
        for (const auto& [j, cell] : c.food) {
            w.Food[j].X = cell.X;
            w.Food[j].Y = cell.Y;
        }
        EXPECT_EQ(NearestFood(w, 0, 0), c.expected) << c.name;
    }
}

TEST(NearestNeighbour, SkipsSharedRowsAndColumnsAndKeepsTheBound)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, TCell>> flitters;
        int expected;
    };
    // Only a flitter that differs in both X and Y is a candidate. In the same-row case slot 3 is
    // one cell away but is passed over for slot 8 at 9 + 16 = 25. The routine is given a position
    // and no index, so the asking flitter drops out by the same rule: it shares its own row and
    // column. (90, 70) lies 80 and 60 away, squared distance 10000, which is out of reach.
    const Case cases[] = {
        { "diagonal neighbour", { { 3, { 11, 11 } } }, 3 },
        { "same row is no candidate", { { 3, { 11, 10 } }, { 8, { 13, 14 } } }, 8 },
        { "same column is no candidate", { { 3, { 10, 11 } } }, 0 },
        { "first of equals wins", { { 9, { 9, 9 } }, { 4, { 11, 11 } } }, 4 },
        { "the asking flitter is not its own neighbour", { { 0, { 10, 10 } }, { 2, { 20, 20 } } },
            2 },
        { "beyond the bound falls back to flitter 1", { { 5, { 90, 70 } } }, 0 },
    };
    for (const auto& c : cases) {
        TWorld w = ParkedWorld();
        for (auto& f : w.Population)
            f.X = 5000;
        for (const auto& [k, cell] : c.flitters) {
            w.Population[k].X = cell.X;
            w.Population[k].Y = cell.Y;
        }
        EXPECT_EQ(NearestNeighbour(w, 10, 10), c.expected) << c.name;
    }
}

TEST(FittestFlitter, FirstOfTheHealthiestAboveTheStart)
{
    // The search starts from a health of -1000 and index 0, and a flitter must be strictly
    // healthier than the best so far to replace it. With all at -2000 the start index comes back;
    // -999 is just enough to win; of the two at 40 the lower slot, 11, stays.
    TWorld w = ParkedWorld();
    for (auto& f : w.Population)
        f.Health = -2000;
    EXPECT_EQ(FittestFlitter(w), 0) << "every health at -1000 or lower";
    w.Population[6].Health = -999;
    EXPECT_EQ(FittestFlitter(w), 6);
    w.Population[11].Health = 40;
    w.Population[15].Health = 40;
    EXPECT_EQ(FittestFlitter(w), 11);
}

// A garden whose food centre is (150, 5) and whose food item 1 is at (5, 20), the nearest
// to (10, 10); flitter 1 stands at (10, 10).
TWorld MoveWorld(double centrePull, double foodPull)
{
    TWorld w = ParkedWorld();
    w.Food[0] = { 5, 20, 20 };
    // X adds up to 5 + (141 + ... + 169) = 5 + 4495 = 4500 and Y to 20 + 14 * 5 + 15 * 4 = 150,
    // which over 30 items gives the centre (150, 5). These items are at least 131 columns from
    // (10, 10), beyond the reach of the food search, so item 1 stays the nearest.
    for (int k = 1; k < int(w.Food.size()); ++k)
        w.Food[k] = { 140 + k, k <= 14 ? 5 : 4, 20 }; // X sums to 4500, Y to 150
    // The values stand in the order X, Y, health, age, strength, centre pull, food pull; the same
    // order holds for the other flitters written out in these tests.
    w.Population[0] = { 10, 10, 50, 10, 0.5, centrePull, foodPull };
    return w;
}

TEST(StepPopulation, MovesOneCellByTheSignOfTheWeightedPulls)
{
    struct Case {
        const char* name;
        double centrePull, foodPull;
        TCell expected;
        std::int32_t y = 10; // the flitter's row; the centre's is 5, the nearest item's 20
    };
    constexpr double Largest = std::numeric_limits<double>::max();
    constexpr double Infinite = std::numeric_limits<double>::infinity();
    // From (10, 10) the centre lies at signs (+1, -1) and the nearest item at (-1, +1), so the
    // pulls work against each other on both axes. With 0.3 and 0.7, X gets 0.3 - 0.7, sign -1, and
    // Y gets 0.7 - 0.3, sign +1: the flitter goes to (9, 11). Two largest pulls of opposite sign
    // add up to infinity, which still has a sign; a sum that is not a number counts as 0, so the
    // flitter stays on that axis.
    const Case cases[] = {
        { "food pull wins", 0.3, 0.7, { 9, 11 } },
        { "centre pull wins", 0.7, 0.3, { 11, 9 } },
        { "equal opposite pulls cancel", 0.5, 0.5, { 10, 10 } },
        { "no pulls at all", 0.0, 0.0, { 10, 10 } },
        { "only the food pull", 0.0, 0.2, { 9, 11 } },
        { "negative pulls push away", -0.3, -0.7, { 11, 9 } },
        { "the largest pulls cancel", Largest, Largest, { 10, 10 } },
        { "the largest pulls add up past the largest", Largest, -Largest, { 11, 9 } },
        { "a pull that is not a number", std::numeric_limits<double>::quiet_NaN(), 0.7,
            { 10, 10 } },
        { "on the centre's row only the food pulls on it", 0.7, 0.3, { 11, 6 }, 5 },
        // Infinity times the centre's zero difference is not a number: no sign on that axis.
        { "on the centre's row an infinite centre pull", Infinite, 0.2, { 11, 5 }, 5 },
    };
    for (const auto& c : cases) {
        TWorld w = MoveWorld(c.centrePull, c.foodPull);
        w.Population[0].Y = c.y;
        StepPopulation(w);
        // The cases above rest on this centre, so a change to the garden's food that shifts the
        // mean shows up here first.
        EXPECT_EQ(w.FoodCentre, (TCell { 150, 5 })) << c.name;
        EXPECT_EQ(w.Population[0].X, c.expected.X) << c.name;
        EXPECT_EQ(w.Population[0].Y, c.expected.Y) << c.name;
    }
}

TEST(StepPopulation, AMoveOntoAnOccupiedCellIsBlocked)
{
    for (bool byFood : { false, true }) {
        // These pulls lead to (9, 11) when the cell is free, as the table of pulls shows. Placing
        // item 30 there makes it the nearest item and moves the centre to (145, 5), but every sign
        // stays the same, so only the occupied cell can hold the flitter back.
        TWorld w = MoveWorld(0.3, 0.7);
        if (byFood)
            w.Food[29] = { 9, 11, 20 };
        else
            w.Population[19] = { 9, 11, 50, 10, 0.0, 0.0, 0.0 };
        StepPopulation(w);
        // A blocked move is dropped whole: the flitter does not slide along the one axis that
        // would be free.
        EXPECT_EQ(w.Population[0].X, 10) << (byFood ? "food" : "flitter");
        EXPECT_EQ(w.Population[0].Y, 10) << (byFood ? "food" : "flitter");
    }
}

TEST(FeedFlitter, EatsOnlyFromTheNearestItemAtSquaredDistanceTwo)
{
    struct Case {
        const char* name;
        std::vector<TCell> food; // placed as items 1, 2, ...
        int eaten; // index of the item eaten from, or -1
    };
    // The nearest item is chosen first and its distance checked afterwards. With items at (11, 11)
    // and (10, 9), the second is nearer at squared distance 1, so nothing is eaten although a
    // diagonal item is there.
    const Case cases[] = {
        { "diagonal", { { 11, 11 } }, 0 },
        { "orthogonal", { { 11, 10 } }, -1 },
        { "two cells away", { { 12, 12 } }, -1 },
        { "orthogonal is nearer than diagonal", { { 11, 11 }, { 10, 9 } }, -1 },
        { "lowest index of two diagonals", { { 30, 30 }, { 9, 11 }, { 11, 9 } }, 1 },
    };
    for (const auto& c : cases) {
        TWorld w = ParkedWorld();
        // The gain exceeds the 3 an item holds and is still taken in full: health goes from 5 to
        // 12 and the amount from 3 to -4.
        w.FoodGain = 7;
        w.Population[0] = { 10, 10, 5, 3, 0.5, 0.5, 0.5 };
        for (std::size_t j = 0; j < c.food.size(); ++j)
            w.Food[j] = { c.food[j].X, c.food[j].Y, 3 };
        FeedFlitter(w, 0);
        EXPECT_EQ(w.Population[0].Health, c.eaten < 0 ? 5 : 12) << c.name;
        for (std::size_t j = 0; j < c.food.size(); ++j)
            EXPECT_EQ(w.Food[j].Amount, int(j) == c.eaten ? -4 : 3)
                << c.name << ": item below zero";
    }
}

TEST(ContestFlitter, MovesWinPrizeByTheProductOfStrengthAndHealth)
{
    struct Case {
        const char* name;
        TCell other;
        double myStrength, otherStrength;
        std::int32_t myHealth, otherHealth, prize;
        std::int32_t myAfter, otherAfter;
    };
    // The products decide: 0.5 * 30 = 15 beats 0.5 * 20 = 10, while 0.5 * 20 and 0.25 * 40 are
    // both 10 and the tie goes to the neighbour. The winner gains the prize and the loser pays it,
    // so a prize of -5 costs the stronger one 5: 30 and 30 become 25 and 35. At the ends of the
    // integer range health stays put instead of wrapping around.
    const Case cases[] = {
        { "stronger wins", { 11, 11 }, 0.5, 0.5, 30, 20, 10, 40, 10 },
        { "weaker loses", { 11, 11 }, 0.1, 0.5, 30, 20, 10, 20, 30 },
        { "equal products: the neighbour wins", { 9, 9 }, 0.5, 0.25, 20, 40, 10, 10, 50 },
        { "negative prize: the stronger loses", { 11, 9 }, 0.9, 0.1, 30, 30, -5, 25, 35 },
        { "no contest when not diagonal", { 12, 12 }, 0.9, 0.1, 30, 30, 10, 30, 30 },
        { "health saturates", { 11, 11 }, 0.9, 0.1, std::numeric_limits<std::int32_t>::max(),
            std::numeric_limits<std::int32_t>::min(), 25, std::numeric_limits<std::int32_t>::max(),
            std::numeric_limits<std::int32_t>::min() },
    };
    for (const auto& c : cases) {
        TWorld w = ParkedWorld();
        w.WinPrize = c.prize;
        w.LostPrize = 99; // stored, never read
        w.Population[0] = { 10, 10, c.myHealth, 3, c.myStrength, 0.0, 0.0 };
        w.Population[1] = { c.other.X, c.other.Y, c.otherHealth, 3, c.otherStrength, 0.0, 0.0 };
        ContestFlitter(w, 0);
        EXPECT_EQ(w.Population[0].Health, c.myAfter) << c.name;
        EXPECT_EQ(w.Population[1].Health, c.otherAfter) << c.name;
    }
}

TEST(AgeFlitter, AgesWhileHealthIsNotNegative)
{
    TWorld w = ParkedWorld();
    // Zero is the lowest health that still ages. The test looks at health before the cost of 2 is
    // taken, so this call leaves -2 and replacement has to wait for the next one.
    w.Population[2].Health = 0;
    w.Population[2].Age = 4;
    AgeFlitter(w, 2);
    EXPECT_EQ(w.Population[2].Health, -2);
    EXPECT_EQ(w.Population[2].Age, 5);
    w.Population[3].Age = std::numeric_limits<std::int32_t>::max();
    w.Population[3].Health = 1;
    AgeFlitter(w, 3);
    EXPECT_EQ(w.Population[3].Age, std::numeric_limits<std::int32_t>::max()) << "age saturates";
}

TEST(AgeFlitter, ReplacesANegativeFlitterByAnOffspringOfTheFittest)
{
    struct Case {
        const char* name;
        double draw;
        double strength, foodPull, centrePull; // expected
    };
    // Replaced: 0.2 / 0.1 / 0.0; fittest: 0.6 / 0.4 / 1.0.
    const Case cases[] = {
        { "draw of 0.5 blends", 0.5, 0.4, 0.25, 0.5 },
        { "draw of 0 lowers by 15 % of the fittest", 0.0, 0.31, 0.19, 0.35 },
    };
    for (const auto& c : cases) {
        TWorld w = ParkedWorld();
        w.Population[5] = { 10, 10, -1, 40, 0.2, 0.0, 0.1 };
        w.Population[12].Health = 90;
        w.Population[12].Strength = 0.6;
        w.Population[12].FoodPull = 0.4;
        w.Population[12].CentrePull = 1.0;
        // The first offered cell is the replaced flitter's own, which still counts as held.
        auto raw = CellDraws(w, { { 10, 10 }, { 20, 30 } });
        // One draw for each of the three traits, taken after the cell has been found. All three
        // are equal, so the case does not depend on which trait is drawn first.
        for (int k = 0; k < 3; ++k)
            raw.push_back(TRandom::RawForReal(c.draw));
        w.Random.Script(raw);
        AgeFlitter(w, 5);
        const TFlitter& f = w.Population[5];
        EXPECT_EQ(f.X, 20) << c.name;
        EXPECT_EQ(f.Y, 30) << c.name;
        // The newborn keeps its full 100 at age 1: the call that replaces a flitter does not also
        // age it.
        EXPECT_EQ(f.Health, 100) << c.name;
        EXPECT_EQ(f.Age, 1) << c.name;
        EXPECT_DOUBLE_EQ(f.Strength, c.strength) << c.name;
        EXPECT_DOUBLE_EQ(f.FoodPull, c.foodPull) << c.name;
        EXPECT_DOUBLE_EQ(f.CentrePull, c.centrePull) << c.name;
        // A finished script shows that the replacement took every scripted draw: the refused cell,
        // the accepted one and the three traits.
        EXPECT_TRUE(w.Random.ScriptDone()) << c.name;
    }
}

TEST(AgeFlitter, WhenAllAreNegativeTheFlitterIsItsOwnFittestParent)
{
    TWorld w = ParkedWorld();
    for (auto& f : w.Population)
        f.Health = -50;
    // -3 is above the -50 of the others and above the search's start of -1000, so the dying
    // flitter is the fittest itself. Both parents are then the same, and a draw of 0.5 must hand
    // its traits on unchanged.
    w.Population[0] = { 10, 10, -3, 40, 0.4, 0.2, 0.8 };
    auto raw = CellDraws(w, { { 20, 30 } });
    for (int k = 0; k < 3; ++k)
        raw.push_back(TRandom::RawForReal(0.5));
    w.Random.Script(raw);
    AgeFlitter(w, 0);
    EXPECT_DOUBLE_EQ(w.Population[0].Strength, 0.4);
    EXPECT_DOUBLE_EQ(w.Population[0].FoodPull, 0.8);
    EXPECT_DOUBLE_EQ(w.Population[0].CentrePull, 0.2);
}

TEST(AgeFlitter, AnOffspringTraitStopsAtTheLargestFiniteDouble)
{
    constexpr double max = std::numeric_limits<double>::max();
    TWorld w = ParkedWorld();
    w.Population[5] = { 10, 10, -1, 40, max, max, 0.0 };
    w.Population[12] = { 200, 300, 90, 3, max, max, max };
    // Strength and centre pull: (max + max) / 2 overflows; food pull: max / 2 + 0.25 * 0.3 max.
    auto raw = CellDraws(w, { { 20, 30 } });
    for (int k = 0; k < 3; ++k)
        raw.push_back(TRandom::RawForReal(0.75));
    w.Random.Script(raw);
    AgeFlitter(w, 5);
    // Even a mean formed without overflow would not fit: max + 0.25 * 0.3 * max is 1.075 * max.
    // The result has to be capped, or an infinite trait would be passed on to later offspring.
    EXPECT_EQ(w.Population[5].Strength, max);
    EXPECT_EQ(w.Population[5].CentrePull, max);
    // 0.5 + 0.075 = 0.575 of the largest double fits, so this trait must come out uncapped.
    EXPECT_DOUBLE_EQ(w.Population[5].FoodPull, max * 0.575);
}

TEST(StepPopulation, TalliesTheEventsOfTheLastStep)
{
    TWorld w = ParkedWorld();
    w.FoodGain = 0; // a meal counts even when it brings nothing
    // With both pulls at zero the flitters placed here stand still, which is why the same meal and
    // the same two contests come back in the second step.
    w.Population[0] = { 10, 10, 100, 5, 1.0, 0.0, 0.0 }; // contests flitter 2, and it back
    w.Population[1] = { 11, 11, 60, 5, 1.0, 0.0, 0.0 };
    w.Population[2] = { 50, 50, 30, 5, 0.5, 0.0, 0.0 }; // eats from food item 1
    w.Food[0] = { 51, 49, 20 };
    w.Food[4].Amount = 0; // regrows
    w.Population[7].Health = -1; // is replaced
    // The flitters take their turns before the food regrows, so the scripted cell goes to the
    // newborn and not to the item.
    w.Random.Script(CellDraws(w, { { 390, 10 } }));
    StepPopulation(w);
    EXPECT_EQ(w.Tally, (TStepTally { 1, 1, 2, 1 }));
    StepPopulation(w);
    EXPECT_EQ(w.Tally, (TStepTally { 0, 1, 2, 0 })) << "each step counts afresh";
    InitPopulation(w);
    EXPECT_EQ(w.Tally, TStepTally {}) << "a set-up clears it";
}

TEST(StepPopulation, AFlitterHurtInAnotherTurnKeepsItsPlaceUntilItsOwnAgeing)
{
    TWorld w = ParkedWorld();
    w.WinPrize = 25;
    // Flitter 1 loses its own contest (8 - 25) and then flitter 2's (-17 - 25).
    w.Population[0] = { 10, 10, 10, 5, 0.1, 0.0, 0.0 };
    w.Population[1] = { 11, 11, 60, 5, 1.0, 0.0, 0.0 };
    StepPopulation(w);
    // Within a turn ageing comes before the contest: 10 - 2 = 8, then 8 - 25 = -17, and flitter
    // 2's turn makes it -42. Being negative does not remove a flitter; only its own ageing stage
    // does.
    EXPECT_EQ(w.Population[0].Health, -42);
    EXPECT_EQ(w.Population[0].Age, 6);
    EXPECT_EQ((TCell { w.Population[0].X, w.Population[0].Y }), (TCell { 10, 10 }));
    // 60 + 25 from flitter 1's contest, - 2 for ageing, + 25 from its own contest.
    EXPECT_EQ(w.Population[1].Health, 108);
    StepPopulation(w);
    EXPECT_EQ(w.Population[0].Age, 1) << "replaced at its own next ageing stage";
    EXPECT_NE((TCell { w.Population[0].X, w.Population[0].Y }), (TCell { 10, 10 }));
}

TEST(StepPopulation, ZeroHealthAgesOnceThenIsReplaced)
{
    TWorld w = ParkedWorld();
    // Health runs 2, 0, -2 and age 9, 10, 11 over two steps; the third step finds the negative
    // health and puts a newborn in the slot.
    w.Population[7] = { 30, 30, 2, 9, 0.3, 0.0, 0.0 };
    StepPopulation(w);
    EXPECT_EQ(w.Population[7].Health, 0);
    StepPopulation(w);
    EXPECT_EQ(w.Population[7].Health, -2);
    EXPECT_EQ(w.Population[7].Age, 11);
    StepPopulation(w);
    EXPECT_EQ(w.Population[7].Age, 1);
    EXPECT_EQ(w.Population[7].Health, 100);
}

TEST(RegrowFood, MovesOnlyEatenUpItems)
{
    TWorld w = ParkedWorld();
    w.Food[3].Amount = 0;
    w.Food[4].Amount = -9;
    w.Food[5].Amount = 1;
    const TFood kept = w.Food[5];
    const TCell old { w.Food[3].X, w.Food[3].Y };
    // Item 4's old cell is offered first and refused, because the item still holds it while the
    // draw is made. The item at amount 1 draws nothing, so two more cells are enough.
    w.Random.Script(CellDraws(w, { old, { 1, 2 }, { 3, 4 } }));
    for (int j = 3; j <= 5; ++j)
        RegrowFood(w, j);
    EXPECT_EQ((TCell { w.Food[3].X, w.Food[3].Y }), (TCell { 1, 2 }));
    EXPECT_EQ((TCell { w.Food[4].X, w.Food[4].Y }), (TCell { 3, 4 }));
    EXPECT_EQ(w.Food[3].Amount, 20);
    // The amount is set afresh, not added to: -9 becomes 20, not 11.
    EXPECT_EQ(w.Food[4].Amount, 20);
    EXPECT_EQ(w.Food[5].X, kept.X);
    EXPECT_EQ(w.Food[5].Amount, 1);
}

// The step passes over the items that are not eaten up in blocks of four: eaten-up items at
// the ends, inside and across blocks, and in the items after the last whole block.
TEST(StepPopulation, RegrowsEveryEatenUpItemAndNoOther)
{
    struct Case {
        const char* name;
        std::vector<int> eaten; // of the 30 items, their amounts 0 or below
    };
    // Thirty items make seven blocks of four, indices 0 to 27, and leave 28 and 29 over. So { 3, 4
    // } lies across the first two blocks and { 8, 9, 10, 11 } fills the third.
    const Case cases[] = {
        { "none", {} },
        { "the first", { 0 } },
        { "the last, after the last block of four", { 29 } },
        { "the last two", { 28, 29 } },
        { "the last of a block and the first of the next", { 3, 4 } },
        { "inside blocks", { 1, 6, 11, 26 } },
        { "a whole block", { 8, 9, 10, 11 } },
        { "all", {} },
    };
    for (const auto& c : cases) {
        for (TIndexKind kind : { TIndexKind::Lanes, TIndexKind::Grid, TIndexKind::Scanning }) {
            TWorld w = ParkedWorld();
            std::vector<int> eaten = c.eaten;
            // The table gives this case an empty list like "none", so its name alone selects it;
            // renaming it there without changing this line would make it a second "none".
            if (std::string(c.name) == "all")
                for (int j = 0; j < 30; ++j)
                    eaten.push_back(j);
            // Even items stop at exactly 0 and odd ones go below it, so both forms of eaten up
            // occur.
            for (int j : eaten)
                w.Food[std::size_t(j)].Amount = j % 2 == 0 ? 0 : -5;
            if (std::find(eaten.begin(), eaten.end(), 2) == eaten.end())
                w.Food[2].Amount = 1; // the least that is not eaten up
            const std::vector<TFood> before = w.Food;
            StepPopulation(w, kind);
            const std::string at = std::string(c.name) + ", index " + std::to_string(int(kind));
            EXPECT_EQ(w.Tally.Regrown, eaten.size()) << at;
            for (int j = 0; j < 30; ++j) {
                const bool regrown = std::find(eaten.begin(), eaten.end(), j) != eaten.end();
                const TFood& item = w.Food[std::size_t(j)];
                if (regrown)
                    EXPECT_EQ(item.Amount, w.FoodAmount) << at << ", item " << j;
                else
                    EXPECT_EQ(item, before[std::size_t(j)]) << at << ", item " << j;
            }
        }
    }
}

TEST(StepPopulation, CounterRunsToThirtyThousandAndOneThenWraps)
{
    // The limit is tested before the count goes up, so 30000 still becomes 30001. The wrap goes to
    // 1 and not 0, which makes a cycle of 30001 steps.
    const std::pair<std::int32_t, std::int32_t> cases[]
        = { { 0, 1 }, { 29999, 30000 }, { 30000, 30001 }, { 30001, 1 } };
    for (auto [before, after] : cases) {
        TWorld w = ParkedWorld();
        w.StepCount = before;
        StepPopulation(w);
        EXPECT_EQ(w.StepCount, after) << before;
    }
}

// The literal step, composed from the public routines that scan the slots: the step's own
// occupancy grid and shortcuts must give the same world.
void LiteralStep(TWorld& w)
{
    w.StepCount = w.StepCount > CounterLimit ? 1 : w.StepCount + 1;
    ++w.Elapsed;
    w.Tally = {}; // the routines count this step's events
    w.Ended.clear(); // and keep the lives this step ends
    UpdateFoodCentre(w);
    // Differences are cut down to -1, 0 or 1 before they are weighted, so a pull acts by direction
    // and not by distance.
    auto sign = [](std::int32_t v) { return Sign(double(v)); };
    // Flitters act in slot order on the one shared world, so a later flitter sees the moves,
    // births and lost health of the earlier ones. Changing the order changes the result.
    for (int I = 0; I < int(w.Population.size()); ++I) {
        TFlitter& f = w.Population[I];
        const TFood& food = w.Food[NearestFood(w, f.X, f.Y)];
        const int dx
            = Sign(f.CentrePull * sign(w.FoodCentre.X - f.X) + f.FoodPull * sign(food.X - f.X));
        const int dy
            = Sign(f.CentrePull * sign(w.FoodCentre.Y - f.Y) + f.FoodPull * sign(food.Y - f.Y));
        // For a move of (0, 0) this finds the flitter's own cell occupied, which leaves it where
        // it is, as it should.
        if (!IsOccupied(w, f.X + dx, f.Y + dy)) {
            f.X += dx;
            f.Y += dy;
        }
        // Ageing comes first and may put a newborn on another cell; feeding and the contest then
        // act for the newborn at its new place.
        AgeFlitter(w, I);
        FeedFlitter(w, I);
        ContestFlitter(w, I);
    }
    // Food regrows after the last flitter's turn, so an item eaten up during the step keeps its
    // cell until then.
    for (int J = 0; J < int(w.Food.size()); ++J)
        RegrowFood(w, J);
}

struct Corner {
    const char* name;
    std::int32_t width, height, foodGain, winPrize;
};

// In the one-row garden every pair shares a row and no two things can be diagonal, so there are
// neither meals nor contests there, and health only falls by ageing until a birth.
const Corner Corners[] = {
    { "full garden, gain 0, prize -25", 305, 193, 0, -25 },
    { "full garden, gain 0, prize 25", 305, 193, 0, 25 },
    { "full garden, gain 50, prize -25", 305, 193, 50, -25 },
    { "full garden, gain 50, prize 25", 305, 193, 50, 25 },
    { "60 cells, gain 50, prize 25", 10, 6, 50, 25 },
    { "60 cells, gain 0, prize -25", 12, 5, 0, -25 },
    { "one row, gain 20, prize 10", 200, 1, 20, 10 },
};

TEST(StepPopulation, MatchesTheLiteralStepAndKeepsTheInvariantsAtTheCorners)
{
    for (const auto& c : Corners) {
        TWorld fast = SeededWorld(1234, c.width, c.height, c.foodGain, c.winPrize);
        // The copy is made after the set-up and takes the random state along, so both worlds draw
        // the same numbers for as long as they agree.
        TWorld literal = fast;
        bool same = true;
        // The loop ends at the first difference, so a failure names the step where the worlds
        // part.
        for (int step = 1; step <= 3000 && same; ++step) {
            StepPopulation(fast);
            LiteralStep(literal);
            same = fast == literal;
            EXPECT_TRUE(same) << c.name << ": worlds part at step " << step;
        }
        // The longer run takes the counter past its wrap: after 3000 + 30000 steps it stands at
        // 33000 - 30001 = 2999.
        for (int step = 0; step < 30000; ++step)
            StepPopulation(fast);
        ExpectSound(fast);
        EXPECT_EQ(fast.StepCount, 33000 - 30001) << c.name;
    }
}

TEST(StepPopulation, WithNoFoodGainNoItemRunsOutAndFlittersDieOfAge)
{
    TWorld w = SeededWorld(99);
    const auto food = w.Food;
    int births = 0;
    for (int step = 0; step < 500; ++step) {
        StepPopulation(w);
        // A newborn ends its step at age 1 and ages in the next one, so no birth is counted twice.
        for (const auto& f : w.Population)
            births += f.Age == 1;
    }
    for (std::size_t j = 0; j < w.Food.size(); ++j) {
        // A meal that brings nothing takes nothing either, so the amounts stay at 20 and no item
        // has a reason to move.
        EXPECT_EQ(w.Food[j].Amount, 20);
        EXPECT_EQ(w.Food[j].X, food[j].X);
    }
    EXPECT_GT(births, 20);
}

TEST(StepPopulation, SameSeedSameWorld)
{
    TWorld a = SeededWorld(2024, 305, 193, 30);
    TWorld b = SeededWorld(2024, 305, 193, 30);
    // The first world finishes all its steps before the second begins, so state shared between
    // worlds would make them differ.
    for (TWorld* w : { &a, &b }) {
        for (int i = 0; i < 2000; ++i)
            StepPopulation(*w);
    }
    EXPECT_TRUE(SameState(a, b));
}

TEST(StepPopulation, HugeGardensMatchTheLiteralStep)
{
    TWorld fast = SeededWorld(5, 5000, 5000, 50, 0);
    TWorld literal = fast;
    for (int step = 0; step < 300; ++step) {
        StepPopulation(fast);
        LiteralStep(literal);
    }
    // The worlds are compared only after the last step, so a failure here does not tell where they
    // parted.
    EXPECT_TRUE(SameState(fast, literal));
}

} // namespace

namespace {

// Worlds changed by hand between steps: the step must notice and still follow the rules.
} // namespace

namespace {

// Counts the questions and says stop from the stopAt-th on.
class TCountingPoll final : public TStopPoll {
public:
    explicit TCountingPoll(int stopAt) : StopAt(stopAt) { }
    // The current question is counted before the comparison, so a StopAt of 1 stops at the very
    // first one, and later questions get the same answer.
    bool StopRequested() override { return ++Asked >= StopAt; }
    int Asked = 0;

private:
    const int StopAt;
};

// n flitters and n - 1 food items leave one cell of the garden free: each placement draws
// about as many cells as the garden has. 1000 in 50 x 40 cannot move, and all die in the 12th
// step; the set-up of 8000 in 160 x 100 misses more than 2 * PollDraws times.
TWorld CrowdedWorld(TStopPoll* poll = nullptr, int n = 1000, int width = 50, int height = 40)
{
    TWorld w(n, n - 1);
    // The seed must be set before the set-up, which draws the cells. Calls with the same sizes
    // then give equal worlds, which the comparisons below rely on.
    w.Random.Seed(77);
    w.FieldWidth = width;
    w.FieldHeight = height;
    InitPopulation(w, TIndexKind::Automatic, poll);
    return w;
}

TEST(StopPoll, AskedWhileDrawingInACrowdedGardenAndDrawingNothing)
{
    TCountingPoll never(std::numeric_limits<int>::max());
    // Equal worlds with and without a poll show that asking takes no random draw.
    EXPECT_TRUE(CrowdedWorld(&never, 8000, 160, 100) == CrowdedWorld(nullptr, 8000, 160, 100));
    EXPECT_EQ(never.Asked, 2) << "the set-up draws long enough to ask";
    never.Asked = 0;
    TWorld polled = CrowdedWorld(&never);
    TWorld plain = CrowdedWorld();
    std::uint32_t births = 0;
    for (int step = 0; step < 15; ++step) {
        StepPopulation(polled, TIndexKind::Automatic, &never);
        StepPopulation(plain);
        births += plain.Tally.Births;
        // Stops the test at the first step whose events differ, before later steps blur the cause.
        ASSERT_EQ(polled.Tally, plain.Tally);
    }
    EXPECT_EQ(births, 1000u);
    EXPECT_GT(never.Asked, 0) << "the births draw long enough to ask";
    EXPECT_TRUE(polled == plain);
    // The generators must agree as well, or the next birth or regrowth would fall on different
    // cells.
    EXPECT_EQ(polled.Random.State(), plain.Random.State());
    // Only draws that miss count: a roomy garden's step asks nothing.
    TCountingPoll roomy(1);
    TWorld w = SeededWorld(3);
    for (int step = 0; step < 200; ++step)
        StepPopulation(w, TIndexKind::Automatic, &roomy);
    // This poll would say stop at its first question, so a single one would also have ended the
    // loop above with TStopped.
    EXPECT_EQ(roomy.Asked, 0);
}

TEST(StopPoll, AStopEndsASetUpOrAStepAtTheNextQuestion)
{
    // The full set-up asks twice, so 1 and 2 are the stops it can reach; with 3 it would finish
    // and nothing would be thrown.
    for (const int stopAt : { 1, 2 }) {
        TCountingPoll setUp(stopAt);
        EXPECT_THROW(CrowdedWorld(&setUp, 8000, 160, 100), TStopped) << stopAt;
        EXPECT_EQ(setUp.Asked, stopAt);
    }
    // Built without a poll, so every question counted below comes from a step.
    TWorld w = CrowdedWorld();
    TCountingPoll step(1);
    int steps = 0;
    try {
        for (; steps < 15; ++steps)
            StepPopulation(w, TIndexKind::Automatic, &step);
    } catch (const TStopped&) {
        EXPECT_EQ(step.Asked, 1);
        // The loop adds to steps only after a step returns, so 11 means eleven whole steps and a
        // stop inside the twelfth.
        EXPECT_EQ(steps, 11) << "stopped in the step of the births";
        // Each slot is whole, on a cell of the garden.
        ExpectSound(w);
        return;
    }
    // Reached only when all fifteen steps run through, as the handler above returns.
    ADD_FAILURE() << "no step was stopped";
}

TEST(CrowdedGardenNote, SaysSoBelowOnePerCentFree)
{
    struct Case {
        std::int64_t width, height;
        std::uint64_t flitters, food;
        const char* note;
    };
    // The draws are cells divided by free cells: 20000 / 1 = 20000, and 10000 / 99 is about 101.
    // With 9899 + 1 slots in 10000 cells exactly 1 % is free, and no note is given. Where 60 + 40
    // slots fill all 100 cells, or the garden has no cells, there is nothing to divide by and the
    // text is empty.
    const Case cases[] = {
        { 305, 193, 20, 30, "" },
        { 200, 100, 10000, 9999,
            "a garden of 200 x 100 cells with 10000 flitters and 9999 food items leaves 1 cell "
            "free, under 1 %: each birth and regrowth draws about 20000 cells to find a free "
            "one, so steps may be slow" },
        // 99 of 10000 cells free is under 1 %; 100 is not.
        { 100, 100, 9900, 1,
            "a garden of 100 x 100 cells with 9900 flitters and 1 food item leaves 99 cells "
            "free, under 1 %: each birth and regrowth draws about 101 cells to find a free one, "
            "so steps may be slow" },
        { 100, 100, 9899, 1, "" },
        { 10000, 10000, 1000000, 1000000, "" },
        // Too small to hold the slots: the set-up refuses it, with its own message.
        { 10, 10, 60, 40, "" },
        { 0, 100, 1, 1, "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CrowdedGardenNote(c.width, c.height, c.flitters, c.food), c.note)
            << c.width << " x " << c.height;
    // Only a count of 1 takes the singular; 0 is written with the plural.
    EXPECT_EQ(Counted(1, "flitter"), "1 flitter");
    EXPECT_EQ(CountsText(1, 1), "1 flitter and 1 food item");
    EXPECT_EQ(CountsText(2, 0), "2 flitters and 0 food items");
    EXPECT_EQ(Counted(0, "food item"), "0 food items");
}

} // namespace
