// World state, set-up, placement and the averages.
#include "WorldFixture.h"

#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace FlittersTest;

namespace {

// One quotient to round, num / den, with the result expected. The sign is carried by num, and name
// is printed when the row fails.
struct RoundCase {
    const char* name;
    std::int64_t num;
    std::int64_t den;
    std::int64_t expected;
};

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour)
{
    // Halves are tried beside both an even and an odd whole number, since one alone would not tell
    // the rules apart: rounding halves up gives 3 for 50 / 20, where 2 is wanted, and cutting the
    // fraction off gives 3 for 70 / 20, where 4 is wanted. The rows at 49 and 51 over 20 show that
    // only an exact half goes to the even side.
    const RoundCase cases[] = {
        { "2.5 gives 2", 50, 20, 2 },
        { "3.5 gives 4", 70, 20, 4 },
        { "-2.5 gives -2", -50, 20, -2 },
        { "-3.5 gives -4", -70, 20, -4 },
        { "2.45 gives 2", 49, 20, 2 },
        { "2.55 gives 3", 51, 20, 3 },
        { "-2.55 gives -3", -51, 20, -3 },
        { "0.5 of 30 gives 0", 15, 30, 0 },
        { "1.5 of 30 gives 2", 45, 30, 2 },
        { "exact", -60, 30, -2 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundHalfEven(c.num, c.den), c.expected) << c.name;
}

TEST(Averages, RoundTheMeanWithHalvesToEven)
{
    // The mean is steered through two values: with 20 flitters the sum is first + 19 * rest, so
    // one odd value out is enough to land on an exact half.
    struct Case {
        const char* name;
        std::int32_t first, rest; // flitter 1's value, then every other's
        std::int32_t expected;
    };
    // In the last two rows every flitter holds a 32-bit limit. Twenty times 2147483647 is
    // 42949672940, so the sum needs a wider type than the values, while the mean itself still
    // fits.
    const Case cases[] = {
        { "sum 70 gives 4", 13, 3, 4 }, // 13 + 19 * 3 = 70: 3.5
        { "sum -50 gives -2", -12, -2, -2 }, // -12 - 38 = -50: -2.5
        { "sum 50 gives 2", 12, 2, 2 }, // 2.5
        { "large values do not overflow", std::numeric_limits<std::int32_t>::max(),
            std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max() },
        { "large negatives do not overflow", std::numeric_limits<std::int32_t>::min(),
            std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::min() },
    };
    for (const auto& c : cases) {
        TWorld w;
        // Age and health get the same numbers, so one expected value checks both averages.
        for (auto& f : w.Population)
            f.Age = f.Health = c.rest;
        w.Population[0].Age = w.Population[0].Health = c.first;
        EXPECT_EQ(AverageAge(w), c.expected) << c.name;
        EXPECT_EQ(AverageHealth(w), c.expected) << c.name;
    }
}

TEST(World, FreshWorldIsAllZeros)
{
    const TWorld w;
    EXPECT_EQ(w.StepCount, 0);
    EXPECT_EQ(w.FieldWidth, 0);
    EXPECT_EQ(w.FoodCentre, (TCell { 0, 0 }));
    EXPECT_EQ(AverageAge(w), 0);
    EXPECT_EQ(AverageHealth(w), 0);
    // Slots that were never placed all stand at 0,0, so that cell counts as held although nothing
    // has been set up. The set-up tests below rely on this.
    EXPECT_TRUE(IsOccupied(w, 0, 0));
    EXPECT_FALSE(IsOccupied(w, 1, 0));
}

TEST(InitPopulation, SetsUpTwentyFlittersAndThirtyFoodItemsOnDistinctCells)
{
    TWorld w;
    w.Random.Seed(7);
    w.FieldWidth = 305;
    w.FieldHeight = 193;
    // The centre and the prize are given values that a set-up would not arrive at by clearing
    // them, so that the checks at the end can tell "left alone" from "reset".
    w.FoodCentre = { 3, 4 };
    w.WinPrize = 10;
    InitPopulation(w);
    EXPECT_EQ(w.StepCount, 0);
    for (const auto& f : w.Population) {
        EXPECT_EQ(f.Health, 20);
        EXPECT_EQ(f.Age, 1);
        // The traits are random here, so only their upper limit is checked: a real draw is a
        // 32-bit number over 2^32 and stays below 1.
        EXPECT_LT(f.Strength, 1.0);
        EXPECT_LT(f.FoodPull, 1.0);
        EXPECT_LT(f.CentrePull, 1.0);
    }
    for (const auto& f : w.Food)
        EXPECT_EQ(f.Amount, 20);
    ExpectSound(w);
    EXPECT_EQ(AverageAge(w), 1);
    EXPECT_EQ(AverageHealth(w), 20);
    EXPECT_EQ(w.FoodCentre, (TCell { 3, 4 })) << "set-up leaves the food centre alone";
    EXPECT_EQ(w.WinPrize, 10);
}

TEST(InitPopulation, DrawsPlaceThenStrengthFoodPullCentrePull)
{
    TWorld w;
    w.FieldWidth = 100;
    w.FieldHeight = 50;
    // The script covers flitter 1 alone: the draws for its cell, then three reals. The other slots
    // are placed from the generator, which takes over when the script runs out. The three reals
    // differ, so two traits drawn in the wrong order would show, and they are exact in binary, so
    // they can be compared with plain equality.
    auto raw = CellDraws(w, { { 7, 9 } });
    for (double r : { 0.25, 0.5, 0.75 })
        raw.push_back(TRandom::RawForReal(r));
    w.Random.Script(raw);
    InitPopulation(w);
    EXPECT_EQ(w.Population[0].X, 7);
    EXPECT_EQ(w.Population[0].Y, 9);
    EXPECT_EQ(w.Population[0].Strength, 0.25);
    EXPECT_EQ(w.Population[0].FoodPull, 0.5);
    EXPECT_EQ(w.Population[0].CentrePull, 0.75);
}

TEST(InitPopulation, FirstSetUpNeverUsesCellZeroZero)
{
    TWorld w;
    w.FieldWidth = 60;
    w.FieldHeight = 1;
    // The first flitter is offered (0, 0) first; every unplaced slot still holds it.
    w.Random.Script(CellDraws(w, { { 0, 0 }, { 0, 0 }, { 5, 0 } }));
    InitPopulation(w);
    // Both offers of 0,0 must be turned down, which leaves 5,0 as the first cell accepted.
    EXPECT_EQ(w.Population[0].X, 5);
    for (std::uint32_t seed = 0; seed < 200; ++seed) {
        TWorld small;
        small.Random.Seed(seed);
        small.FieldWidth = 17;
        small.FieldHeight = 3; // 51 cells: every set-up fills all but one
        InitPopulation(small);
        ExpectSound(small);
        // A slot still holds 0,0 while its own new cell is being searched for, so even the last of
        // the 50 cannot take it. With 51 cells the other 50 are then all filled, and 0,0 is the
        // one left over.
        EXPECT_FALSE(IsOccupied(small, 0, 0)) << "seed " << seed;
    }
}

TEST(InitPopulation, SecondSetUpAvoidsCellsHeldByUnplacedSlots)
{
    TWorld w = ParkedWorld();
    // Both cells are copied before the set-up, which moves these slots. The names and messages
    // count slots from 1 and the arrays from 0, so food 30 is Food[29].
    const TCell lastFood { w.Food[29].X, w.Food[29].Y };
    const TCell secondFlitter { w.Population[1].X, w.Population[1].Y };
    // Flitter 1 is offered the old cells of food 30 and flitter 2 before a free one.
    w.Random.Script(CellDraws(w, { lastFood, secondFlitter, { 1, 1 } }));
    InitPopulation(w);
    EXPECT_EQ(w.Population[0].X, 1);
    EXPECT_EQ(w.Population[0].Y, 1);
    ExpectSound(w);
}

TEST(InitPopulation, RefusesGardensThatCannotHoldFiftySlots)
{
    struct Case {
        const char* name;
        std::int32_t width, height;
        bool fits;
    };
    // Fifty slots need 51 cells: while the last one is placed, the other 49 hold a cell each and
    // it still holds its old one, so in a garden of 50 cells there may be none left to draw.
    const Case cases[] = {
        { "no width", 0, 100, false },
        { "no height", 100, 0, false },
        { "negative width", -5, 100, false },
        { "50 cells", 10, 5, false },
        { "51 cells in a row", 51, 1, true },
        { "51 cells in a column", 1, 51, true },
        { "huge and thin", 1, std::numeric_limits<std::int32_t>::max(), true },
    };
    for (const auto& c : cases) {
        TWorld w = ParkedWorld();
        w.FieldWidth = c.width;
        w.FieldHeight = c.height;
        // A step count that no set-up produces: a successful one sets it to 0, and a refused one
        // must leave 77 standing.
        w.StepCount = 77;
        // Flitter 4 stands for the rest of the world here. A refusal has to come before the first
        // write, or its cell or health could differ afterwards.
        const auto before = w.Population[3];
        if (c.fits) {
            EXPECT_NO_THROW(InitPopulation(w)) << c.name;
            EXPECT_EQ(w.StepCount, 0) << c.name;
            ExpectSound(w);
        } else {
            EXPECT_THROW(InitPopulation(w), TGardenError) << c.name;
            EXPECT_EQ(w.StepCount, 77) << c.name << ": world left as it was";
            EXPECT_EQ(w.Population[3].X, before.X) << c.name;
            EXPECT_EQ(w.Population[3].Health, before.Health) << c.name;
        }
    }
}

TEST(RandomFreePlace, SkipsOccupiedCellsAndRefusesAnEmptyGarden)
{
    TWorld w = ParkedWorld();
    const TCell taken { w.Population[4].X, w.Population[4].Y };
    w.Random.Script(CellDraws(w, { taken, { 3, 8 } }));
    EXPECT_EQ(RandomFreePlace(w), (TCell { 3, 8 }));
    // An empty script shows that the search drew exactly two cells, the held one and the free one.
    EXPECT_TRUE(w.Random.ScriptDone());

    TWorld empty; // a step on a world never set up would otherwise search for ever
    EXPECT_THROW(RandomFreePlace(empty), TGardenError);
}

// The world's generator is std::mt19937 draw for draw and in its text form, at every place of a
// block, through several regenerations, and after its state is read back in either direction.
TEST(TRandom, IsTheLibrarysMersenneTwisterInDrawsAndState)
{
    // The seeds take in both ends of the 32-bit range and 5489, the library's default.
    for (const std::uint32_t seed : { 0u, 1u, 5489u, 4294967295u }) {
        TRandom ours(seed);
        std::mt19937 reference(seed);
        for (int draw = 0; draw <= 2000; ++draw) {
            // The state is compared at 0, at every multiple of 397 and on both sides of 624, the
            // number of words in the generator's state. The 2001 draws also run past 1248 and
            // 1872, so several regenerations are crossed.
            if (draw % 397 == 0 || draw == 623 || draw == 624 || draw == 625) {
                std::ostringstream text;
                text << reference;
                ASSERT_EQ(ours.State(), text.str()) << seed << " after " << draw;
                TRandom restored;
                // The text is carried over both ways: the library's into a TRandom here, and ours
                // into a std::mt19937 below.
                ASSERT_TRUE(restored.SetState(text.str()));
                std::mt19937 copy;
                std::istringstream(ours.State()) >> copy;
                // The draw is taken from a copy, so that the reference itself does not move on
                // yet.
                std::mt19937 next = reference;
                ASSERT_EQ(copy(), next()) << seed << " after " << draw;
                // This takes one draw from ours, and the reference drops one right after it. Every
                // pass of the loop thus uses up one draw on each side; without that, all later
                // comparisons would be one draw apart.
                ASSERT_EQ(restored.Integer(2147483647), ours.Integer(2147483647));
                (void)reference();
                continue;
            }
            // Integer(n) is the upper half of the 64-bit product of the raw draw and n, which
            // falls in 0 to n - 1. A raw draw of 2^31 with n = 305 gives 152. The product must be
            // formed in 64 bits or its upper half is lost.
            ASSERT_EQ(ours.Integer(2147483647),
                static_cast<std::int32_t>(
                    (std::uint64_t { static_cast<std::uint32_t>(reference()) } * 2147483647) >> 32))
                << seed << " draw " << draw;
        }
    }
    // Only the text form itself is taken: a leading zero, a 625th word too many or too few.
    TRandom r(7);
    // The text has 625 fields, 624 words of state and then the position. Cutting at the last space
    // drops the position.
    const std::string state = r.State();
    for (const std::string& bad : { "0" + state, state + " 1", state.substr(0, state.rfind(' ')) })
        EXPECT_FALSE(TRandom().SetState(bad)) << bad.substr(0, 20);
}

TEST(TRandom, DrawsFollowTheGeneratorAndTheScript)
{
    TRandom a(42), b(42);
    std::mt19937 reference(42);
    const std::uint32_t first = static_cast<std::uint32_t>(reference());
    EXPECT_EQ(a.Integer(305), static_cast<std::int32_t>((std::uint64_t { first } * 305) >> 32));
    EXPECT_EQ(a.Real(), static_cast<std::uint32_t>(reference()) / 4294967296.0);
    // The last entry asks for 192 of 193, the highest value that Integer(193) can give.
    b.Script(
        { TRandom::RawForReal(0.5), TRandom::RawForReal(0.0), TRandom::RawForInteger(192, 193) });
    EXPECT_EQ(b.Real(), 0.5);
    EXPECT_EQ(b.Real(), 0.0);
    EXPECT_EQ(b.Integer(193), 192);
    EXPECT_TRUE(b.ScriptDone());
    // The reference's first draw is expected, not its fourth: the three scripted values took
    // nothing from the generator.
    EXPECT_EQ(b.Integer(305), static_cast<std::int32_t>((std::uint64_t { first } * 305) >> 32))
        << "after the script the generator carries on from its own start";
    // RawForInteger must undo Integer at the bottom, middle and top of each range, which a plain
    // rounded-down division would not: for 1 of 3, a raw draw of 1431655765 still gives 0, and
    // 1431655766 is the first to give 1.
    for (std::int32_t n : { 1, 2, 3, 193, 305, 10000, std::numeric_limits<std::int32_t>::max() })
        for (std::int32_t k : { 0, n / 2, n - 1 }) {
            TRandom r;
            r.Script({ TRandom::RawForInteger(k, n) });
            EXPECT_EQ(r.Integer(n), k) << k << " of " << n;
        }
}

} // namespace

// The generator's state as text: what State() writes restores the very next draws; any other
// text is refused and leaves the generator as it was.
TEST(Random, StateRestoresTheNextDrawsAndOtherTextChangesNothing)
{
    TRandom a(99);
    for (int i = 0; i < 700; ++i) // past one regeneration of the state
        (void)a.Real();
    const std::string state = a.State();
    // Another seed and an unfinished script, so that equal draws below can only come from the
    // restored state.
    TRandom b(1);
    b.Script({ 5, 6 });
    ASSERT_TRUE(b.SetState(state));
    EXPECT_TRUE(b.ScriptDone()) << "a restored state drops the script";
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(b.Integer(1000000), a.Integer(1000000)) << i;

    std::string zeros;
    for (int i = 0; i < 624; ++i)
        zeros += "0 ";
    // Both texts replace the first of the 624 zero words. Of the oldest word the generator's next
    // step uses the top bit alone, so 2147483648 gives it something to work on, whereas
    // 2147483647, all the lower bits, amounts to the all-zero state, from which only zeros follow.
    const std::string topBitOnly = "2147483648 " + zeros.substr(2) + "624";
    const std::string lowBitsOfOldest = "2147483647 " + zeros.substr(2) + "624";
    const auto words = [&](const std::string& text) {
        std::vector<std::string> w;
        std::istringstream in(text);
        for (std::string s; in >> s;)
            w.push_back(s);
        return w;
    };
    // Puts one space between words and none at the ends, so a text split and joined again differs
    // from the state only in the word that was changed. The rows about spaces are therefore built
    // from the state itself.
    const auto join = [](const std::vector<std::string>& w) {
        std::string out;
        for (const auto& s : w)
            out += (out.empty() ? "" : " ") + s;
        return out;
    };
    // 2^32 is the first value too large for a word; cut to 32 bits it would pass as 0.
    auto wide = words(state);
    wide[3] = "4294967296";
    // A leading zero here, and a plus sign below, leave the number unchanged, and reading with a
    // stream would accept both. Only the exact form that State() writes is to be taken.
    auto padded = words(state);
    padded[7] = "0" + padded[7];
    auto signedWord = words(state);
    signedWord[2] = "+" + signedWord[2];
    auto shortState = words(state);
    shortState.resize(600);
    struct Case {
        const char* name;
        std::string text;
    };
    const Case bad[] = {
        { "empty", "" },
        { "not numbers", "state" },
        { "too few words", join(shortState) },
        { "a word of 2^32", join(wide) },
        { "a leading zero", join(padded) },
        { "a sign", join(signedWord) },
        { "two spaces", state.substr(0, state.find(' ')) + " " + state.substr(state.find(' ')) },
        { "a trailing space", state + " " },
        { "a word more", state + " 1" },
        { "all zero", zeros + "624" },
        { "only the oldest word's low bits", lowBitsOfOldest },
    };
    for (const auto& c : bad) {
        // Two generators from one seed: the one that refused the text must still give the same
        // next draw as the one that was never asked.
        TRandom r(7), same(7);
        EXPECT_FALSE(r.SetState(c.text)) << c.name;
        EXPECT_EQ(r.Integer(1 << 30), same.Integer(1 << 30)) << c.name << ": changed";
    }
    // The oldest word's top bit alone is a state the generator can go on from.
    TRandom top(7);
    EXPECT_TRUE(top.SetState(topBitOnly));
}
namespace {

// Worlds of other counts: the set-up, the garden they need, and the means over them.
TEST(Counts, SetUpPlacesNFlittersThenMFoodItemsInAGardenOfNPlusMPlusOneCells)
{
    struct Case {
        const char* name;
        std::size_t flitters, food;
        std::int32_t width, height;
        const char* refusal; // part of the message, or nullptr when it fits
    };
    // The need is flitters + food + 1 cells: 3 for one of each, 501 for 300 and 200, which 50 x 10
    // misses by one. The last two rows have ample room, so they are refused for their counts
    // alone.
    const Case cases[] = {
        { "one of each in three cells", 1, 1, 3, 1, nullptr },
        { "one of each in two cells", 1, 1, 2, 1,
            "at least 3 cells for 1 flitters and 1 food items" },
        { "crowded: 501 cells for 500", 300, 200, 501, 1, nullptr },
        { "one cell short", 300, 200, 50, 10,
            "at least 501 cells for 300 flitters and 200 food items" },
        { "no flitter", 0, 5, 100, 100, "at least 1 flitter and 1 food item" },
        { "no food", 5, 0, 100, 100, "at least 1 flitter and 1 food item" },
    };
    for (const auto& c : cases) {
        TWorld w(c.flitters, c.food);
        w.Random.Seed(3);
        w.FieldWidth = c.width;
        w.FieldHeight = c.height;
        if (c.refusal) {
            try {
                InitPopulation(w);
                // Reached only when the set-up did not throw. An exception of another type passes
                // the handler by and fails the test as well.
                ADD_FAILURE() << c.name << ": not refused";
            } catch (const TGardenError& e) {
                EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos)
                    << c.name << ": " << e.what();
            }
            EXPECT_EQ(w.Population.size(), c.flitters) << c.name;
            continue;
        }
        InitPopulation(w);
        ASSERT_EQ(w.Population.size(), c.flitters) << c.name;
        ASSERT_EQ(w.Food.size(), c.food) << c.name;
        ExpectSound(w);
        for (const auto& f : w.Population)
            EXPECT_EQ(f.Health, 20) << c.name;
        for (const auto& f : w.Food)
            EXPECT_EQ(f.Amount, 20) << c.name;
    }
    // Flitters are placed before food: the first two draws of a fresh world go to flitter 1.
    TWorld w(2, 3);
    w.FieldWidth = 10;
    w.FieldHeight = 10;
    w.Random.Script(CellDraws(w, { { 4, 5 } }));
    InitPopulation(w);
    EXPECT_EQ((TCell { w.Population[0].X, w.Population[0].Y }), (TCell { 4, 5 }));
    EXPECT_EQ(MinFieldCells(2, 3), 6);
}

TEST(Counts, MeansAreOverTheFlittersAndTheFoodItemsThereAre)
{
    // Four of each, unlike the default 20 and 30, so a divisor fixed at those counts would show:
    // the healths add up to 10, which over 20 would round to 0 instead of 2.
    TWorld w(4, 4); // healths 1, 2, 3, 4: 2.5 gives 2; ages 1, 1, 1, 4: 1.75 gives 2
    for (int i = 0; i < 4; ++i) {
        w.Population[i].Health = i + 1;
        w.Population[i].Age = i == 3 ? 4 : 1;
        w.Food[i] = { 2 * i, i == 0 ? 7 : 0, 20 }; // X: 0 + 2 + 4 + 6 = 12, 3; Y: 7 / 4 gives 2
    }
    EXPECT_EQ(AverageHealth(w), 2);
    EXPECT_EQ(AverageAge(w), 2);
    UpdateFoodCentre(w);
    EXPECT_EQ(w.FoodCentre, (TCell { 3, 2 }));
    // With no flitters there is nothing to divide by, and both averages are expected to be 0.
    const TWorld none(0, 0);
    EXPECT_EQ(AverageAge(none), 0);
    EXPECT_EQ(AverageHealth(none), 0);
}

} // namespace
