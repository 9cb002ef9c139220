// Hand-made worlds for the model's tests: a 400 x 400 garden whose slots are parked far
// apart in the lower right, out of each other's reach, so a test places only what it needs.
#pragma once

#include "Flitters.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace FlittersTest {

using namespace Flitters;

inline TWorld ParkedWorld()
{
    TWorld w;
    w.FieldWidth = 400;
    w.FieldHeight = 400;
    for (int i = 0; i < int(w.Population.size()); ++i)
        w.Population[i] = { 200 + 9 * (i % 5), 200 + 9 * (i / 5), 50, 10, 0.5, 0.0, 0.0 };
    for (int j = 0; j < int(w.Food.size()); ++j)
        w.Food[j] = { 300 + 9 * (j % 6), 300 + 9 * (j / 6), 20 };
    return w;
}

// A world set up from a seed on a garden of the given size with the given parameters.
inline TWorld SeededWorld(std::uint32_t seed, std::int32_t width = 305, std::int32_t height = 193,
    std::int32_t foodGain = 0, std::int32_t winPrize = 10)
{
    TWorld w;
    w.Random.Seed(seed);
    w.FieldWidth = width;
    w.FieldHeight = height;
    w.FoodGain = foodGain;
    w.WinPrize = winPrize;
    InitPopulation(w);
    return w;
}

// Raw outputs that make RandomFreePlace propose the given cells in turn.
inline std::vector<std::uint32_t> CellDraws(const TWorld& w, const std::vector<TCell>& cells)
{
    std::vector<std::uint32_t> raw;
    for (const TCell& c : cells) {
        raw.push_back(TRandom::RawForInteger(c.X, w.FieldWidth));
        raw.push_back(TRandom::RawForInteger(c.Y, w.FieldHeight));
    }
    return raw;
}

// Two worlds the same (TWorld's ==), with the first part that differs named when they are not.
inline ::testing::AssertionResult SameState(const TWorld& a, const TWorld& b)
{
    if (a == b)
        return ::testing::AssertionSuccess();
    if (a.Population.size() != b.Population.size() || a.Food.size() != b.Food.size())
        return ::testing::AssertionFailure() << "counts differ";
    for (std::size_t i = 0; i < a.Population.size(); ++i)
        if (!(a.Population[i] == b.Population[i]))
            return ::testing::AssertionFailure() << "flitter " << i << " differs";
    for (std::size_t j = 0; j < a.Food.size(); ++j)
        if (!(a.Food[j] == b.Food[j]))
            return ::testing::AssertionFailure() << "food " << j << " differs";
    return ::testing::AssertionFailure()
        << "counter, food centre, garden, parameters, random source or tally differ";
}

// The invariants of a set-up world: all fifty inside the garden, on distinct cells, with
// traits that are not negative.
inline void ExpectSound(const TWorld& w)
{
    std::set<std::pair<int, int>> cells;
    auto check = [&](std::int32_t x, std::int32_t y) {
        EXPECT_TRUE(x >= 0 && x < w.FieldWidth && y >= 0 && y < w.FieldHeight) << x << "," << y;
        EXPECT_TRUE(cells.insert({ x, y }).second) << "two slots on " << x << "," << y;
    };
    for (const auto& f : w.Population) {
        check(f.X, f.Y);
        EXPECT_GE(f.Strength, 0.0);
        EXPECT_GE(f.FoodPull, 0.0);
        EXPECT_GE(f.CentrePull, 0.0);
    }
    for (const auto& f : w.Food)
        check(f.X, f.Y);
}

} // namespace FlittersTest
