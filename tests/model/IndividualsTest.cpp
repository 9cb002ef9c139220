// Individuals and their ancestry through births, the lives that end, and the rules' knobs, on
// hand-made worlds whose outcomes are worked out by hand.
#include "WorldFixture.h"

using namespace FlittersTest;

namespace {

TEST(Individuals, SetUpNumbersTheFlittersInSlotOrder)
{
    TWorld w(5, 7);
    w.FieldWidth = 40;
    w.FieldHeight = 30;
    w.NextId = 99;
    InitPopulation(w);
    ASSERT_EQ(w.Individuals.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(w.Individuals[i], (TIndividual { i + 1, 0, 0, 0, 0, 0, 0 })) << i;
    EXPECT_EQ(w.NextId, 6u);
    EXPECT_EQ(w.Elapsed, 0u);
}

// Slots 2 and 5 are replaced in one step. Slot 12 (id 13) is the fittest at slot 2's turn; at
// slot 5's the newborn of slot 2, with its 100 health, is.
TEST(Individuals, TwoBirthsInOneStepAndANewbornThatIsAFittestParent)
{
    TWorld w = ParkedWorld();
    w.Population[2].Health = -1;
    w.Population[5].Health = -1;
    w.Population[5].Age = 30;
    w.Population[12].Health = 90;
    w.Elapsed = 40; // as after 40 steps
    NumberIndividuals(w);
    w.Individuals[12].Generation = 3;
    w.Individuals[5].Meals = 4;
    StepPopulation(w);
    EXPECT_EQ(w.Elapsed, 41u);
    EXPECT_EQ(w.Individuals[2], (TIndividual { 21, 13, 3, 4, 41, 0, 1 }));
    EXPECT_EQ(w.Individuals[5], (TIndividual { 22, 21, 6, 5, 41, 0, 0 }));
    EXPECT_EQ(w.Individuals[12].Children, 1u);
    EXPECT_EQ(w.NextId, 23u);
    ASSERT_EQ(w.Ended.size(), 2u);
    // Ages 10 and 30 at set-up; neither aged in the step that replaced it.
    EXPECT_EQ(w.Ended[0], (TLife { { 3, 0, 0, 0, 31, 0, 0 }, 0.5, 0.0, 0.0, 10, 2, 41 }));
    EXPECT_EQ(w.Ended[1], (TLife { { 6, 0, 0, 0, 11, 4, 0 }, 0.5, 0.0, 0.0, 30, 5, 41 }));
    StepPopulation(w);
    EXPECT_TRUE(w.Ended.empty()) << "each step keeps only its own";
}

// Every health negative: slot 0 is its own fittest, so its offspring has no blend parent; the
// other slots' offspring all descend from that newborn, first of the equal healths of 100.
TEST(Individuals, AFlitterThatIsItsOwnFittestParentIsNoBlendParent)
{
    TWorld w = ParkedWorld();
    for (auto& f : w.Population)
        f.Health = -50;
    StepPopulation(w);
    EXPECT_EQ(w.Individuals[0], (TIndividual { 21, 1, 0, 1, 1, 0, 19 }));
    for (std::size_t i = 1; i < 20; ++i)
        EXPECT_EQ(w.Individuals[i], (TIndividual { 21 + i, 21, i + 1, 2, 1, 0, 0 })) << i;
    ASSERT_EQ(w.Ended.size(), 20u);
    EXPECT_EQ(w.Ended[0].Who.Children, 1u) << "its own offspring counts as its child";
    EXPECT_EQ(w.Ended[0].Who.Id, 1u);
    EXPECT_EQ(w.Ended[19].Who.Id, 20u);
}

TEST(Individuals, MealsAreCountedOverALife)
{
    TWorld w = ParkedWorld();
    w.FoodGain = 0;
    w.Population[3] = { 50, 50, 30, 5, 0.5, 0.0, 0.0 };
    w.Food[0] = { 51, 49, 20 };
    FeedFlitter(w, 3);
    FeedFlitter(w, 3);
    FeedFlitter(w, 4); // too far
    EXPECT_EQ(w.Individuals[3].Meals, 2u);
    EXPECT_EQ(w.Individuals[4].Meals, 0u);
}

TEST(Individuals, AWorldWithoutThemIsNumberedFromItsAges)
{
    TWorld w = ParkedWorld(); // every age 10
    w.Elapsed = 25;
    w.Population[1].Age = 40; // older than the run: born at the start
    NumberIndividuals(w);
    EXPECT_EQ(w.Individuals[0], (TIndividual { 1, 0, 0, 0, 16, 0, 0 }));
    EXPECT_EQ(w.Individuals[1].Born, 0u);
    EXPECT_EQ(w.NextId, 21u);
}

// An offspring of slot 5 (strength 0.2) by slot 12 (0.6) with draws of 0: the variation is
// -0.5 * 0.6 * mutation.
TEST(Knobs, MutationScalesTheVariationAndOffspringHealthIsTheNewbornsHealth)
{
    struct Case {
        double mutation;
        std::int32_t offspringHealth;
        double strength;
    };
    const Case cases[] = { { 0.3, 100, 0.31 }, { 0.0, 7, 0.4 }, { 1.0, 0, 0.1 }, { 0.6, 250, 0.22 } };
    for (const auto& c : cases) {
        TWorld w = ParkedWorld();
        w.Mutation = c.mutation;
        w.OffspringHealth = c.offspringHealth;
        w.Population[5] = { 10, 10, -1, 40, 0.2, 0.0, 0.0 };
        w.Population[12].Health = 90;
        w.Population[12].Strength = 0.6;
        auto raw = CellDraws(w, { { 20, 30 } });
        for (int k = 0; k < 3; ++k)
            raw.push_back(TRandom::RawForReal(0.0));
        w.Random.Script(raw);
        AgeFlitter(w, 5);
        EXPECT_DOUBLE_EQ(w.Population[5].Strength, c.strength) << c.mutation;
        EXPECT_EQ(w.Population[5].Health, c.offspringHealth) << c.mutation;
    }
}

TEST(Knobs, HealthLossIsWhatAgeingTakes)
{
    for (const std::int32_t loss : { 0, 2, 5, 1000000 }) {
        TWorld w = ParkedWorld();
        w.HealthLoss = loss;
        AgeFlitter(w, 4);
        EXPECT_EQ(w.Population[4].Health, 50 - loss) << loss;
        EXPECT_EQ(w.Population[4].Age, 11) << loss;
    }
}

TEST(Knobs, FoodAmountIsWhatAnItemIsPlacedWith)
{
    TWorld w(3, 4);
    w.FieldWidth = 20;
    w.FieldHeight = 20;
    w.FoodAmount = 33;
    InitPopulation(w);
    for (const TFood& food : w.Food)
        EXPECT_EQ(food.Amount, 33);
    w.Food[2].Amount = 0;
    w.FoodAmount = 1;
    RegrowFood(w, 2);
    EXPECT_EQ(w.Food[2].Amount, 1);
}

// Flitter 0 (strength 1) meets flitter 1 (strength 0.5) diagonally; Win Prize 10.
TEST(Knobs, TheContestRuleDecidesWhatTheLoserLoses)
{
    struct Case {
        const char* name;
        TContestRule rule;
        std::int32_t lostPrize;
        std::int32_t health0, health1; // before
        std::int32_t after0, after1;
    };
    const Case cases[] = {
        { "symmetric: Win Prize both ways", TContestRule::Symmetric, -3, 60, 60, 70, 50 },
        { "lost prize: the loser changes by it", TContestRule::LostPrize, -3, 60, 60, 70, 57 },
        { "a positive lost prize heals the loser", TContestRule::LostPrize, 4, 60, 60, 70, 64 },
        { "the asker loses equal products", TContestRule::LostPrize, -3, 30, 60, 27, 70 },
    };
    for (const auto& c : cases) {
        TWorld w = ParkedWorld();
        w.WinPrize = 10;
        w.LostPrize = c.lostPrize;
        w.ContestRule = c.rule;
        w.Population[0] = { 10, 10, c.health0, 5, 1.0, 0.0, 0.0 };
        w.Population[1] = { 11, 11, c.health1, 5, 0.5, 0.0, 0.0 };
        ContestFlitter(w, 0);
        EXPECT_EQ(w.Population[0].Health, c.after0) << c.name;
        EXPECT_EQ(w.Population[1].Health, c.after1) << c.name;
    }
}

} // namespace
