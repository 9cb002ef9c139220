// A million steps of one world at each corner of the parameters, on the full garden and on a
// 60-cell one, and of one whose traits start near the largest double, with the world's
// invariants checked after every step.
#include "Flitters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace Flitters;

constexpr std::int64_t SoakSteps = 1'000'000;

struct TCorner {
    const char* Name;
    std::int32_t Width, Height, FoodGain, WinPrize;
    std::uint32_t Seed;
    double TraitScale = 1.0; // the set-up's traits are multiplied by this
};

// The counter after the given number of steps since set-up: 1 to 30001, then 1 again.
std::int32_t ExpectedCount(std::int64_t step)
{
    return static_cast<std::int32_t>((step - 1) % (CounterLimit + 1) + 1);
}

// The first broken invariant of a world, or "" when all hold: the fifty on distinct cells
// inside the garden, traits finite and not negative, ages at least 1.
std::string Fault(const TWorld& w)
{
    std::vector<std::int64_t> cells(w.Population.size() + w.Food.size());
    std::size_t n = 0;
    auto place = [&](const char* what, int index, std::int32_t x, std::int32_t y) -> std::string {
        if (x < 0 || y < 0 || x >= w.FieldWidth || y >= w.FieldHeight)
            return std::string(what) + " " + std::to_string(index) + " outside the garden at "
                + std::to_string(x) + "," + std::to_string(y);
        cells[n++] = std::int64_t { y } * w.FieldWidth + x;
        return {};
    };
    for (int i = 0; i < int(w.Population.size()); ++i) {
        const TFlitter& f = w.Population[i];
        if (auto fault = place("flitter", i, f.X, f.Y); !fault.empty())
            return fault;
        for (const double trait : { f.Strength, f.FoodPull, f.CentrePull })
            if (!std::isfinite(trait) || trait < 0.0)
                return "flitter " + std::to_string(i) + " has the trait " + std::to_string(trait);
        if (f.Age < 1)
            return "flitter " + std::to_string(i) + " has age " + std::to_string(f.Age);
    }
    for (int j = 0; j < int(w.Food.size()); ++j)
        if (auto fault = place("food", j, w.Food[j].X, w.Food[j].Y); !fault.empty())
            return fault;
    std::sort(cells.begin(), cells.end());
    if (auto twin = std::adjacent_find(cells.begin(), cells.end()); twin != cells.end())
        return "two slots on " + std::to_string(*twin % w.FieldWidth) + ","
            + std::to_string(*twin / w.FieldWidth);
    return {};
}

// Names the corner in test listings instead of dumping its bytes.
void PrintTo(const TCorner& c, std::ostream* os)
{
    *os << c.Name;
}

class Soak : public testing::TestWithParam<TCorner> { };

TEST_P(Soak, AMillionStepsKeepTheInvariants)
{
    const TCorner& c = GetParam();
    TWorld w;
    w.Random.Seed(c.Seed);
    w.FieldWidth = c.Width;
    w.FieldHeight = c.Height;
    w.FoodGain = c.FoodGain;
    w.WinPrize = c.WinPrize;
    InitPopulation(w);
    for (TFlitter& f : w.Population)
        for (double* trait : { &f.Strength, &f.FoodPull, &f.CentrePull })
            *trait *= c.TraitScale;
    ASSERT_EQ(Fault(w), "") << "after set-up";
    for (std::int64_t step = 1; step <= SoakSteps; ++step) {
        StepPopulation(w);
        if (w.StepCount != ExpectedCount(step))
            FAIL() << "step " << step << ": counter " << w.StepCount << ", expected "
                   << ExpectedCount(step);
        if (std::string fault = Fault(w); !fault.empty())
            FAIL() << "step " << step << ": " << fault;
    }
    // Garden and parameters belong to the caller; the step must leave them alone.
    EXPECT_EQ(w.FieldWidth, c.Width);
    EXPECT_EQ(w.FieldHeight, c.Height);
    EXPECT_EQ(w.FoodGain, c.FoodGain);
    EXPECT_EQ(w.WinPrize, c.WinPrize);
}

const TCorner Corners[] = {
    { "Full_Gain0_PrizeMinus25", 305, 193, 0, -25, 11 },
    { "Full_Gain0_Prize25", 305, 193, 0, 25, 12 },
    { "Full_Gain50_PrizeMinus25", 305, 193, 50, -25, 13 },
    { "Full_Gain50_Prize25", 305, 193, 50, 25, 14 },
    { "Cells60_Gain0_PrizeMinus25", 10, 6, 0, -25, 21 },
    { "Cells60_Gain0_Prize25", 10, 6, 0, 25, 22 },
    { "Cells60_Gain50_PrizeMinus25", 10, 6, 50, -25, 23 },
    { "Cells60_Gain50_Prize25", 10, 6, 50, 25, 24 },
    // Offspring are pushed past the largest double from the first births on.
    { "Full_Gain25_TraitsNearTheLimit", 305, 193, 25, 10, 31, 1e308 },
};

INSTANTIATE_TEST_SUITE_P(Corners, Soak, testing::ValuesIn(Corners),
    [](const testing::TestParamInfo<TCorner>& info) { return std::string(info.param.Name); });

} // namespace
