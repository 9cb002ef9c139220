/*
 * Answers each query by a linear pass over the world's current slots, carrying no state from one
 * call to the next, so queries may come in any order.
 */
#include "ScanIndex.h"

namespace Flitters {

bool TScanIndex::Occupied(std::int32_t x, std::int32_t y) const
{
    bool hit = false;
    // Bitwise operators and no early exit: the loop body has no branch, and the whole population
    // is read even after a hit.
    for (const auto& f : World.Population)
        hit |= (f.X == x) & (f.Y == y);
    for (const auto& f : World.Food)
        hit |= (f.X == x) & (f.Y == y);
    return hit;
}

int TScanIndex::NearestFood(std::int32_t x, std::int32_t y, std::int64_t bound) const
{
    std::int64_t best = bound;
    int result = -1;
    for (std::size_t j = 0; j < World.Food.size(); ++j) {
        const std::int64_t d = SquaredDistance(x, y, World.Food[j].X, World.Food[j].Y);
        // Strict, so the earlier of two equal distances stays and the bound itself is excluded: a
        // bound of 3 admits 0, 1 and 2.
        if (d < best) {
            best = d;
            result = static_cast<int>(j);
        }
    }
    return result;
}

int TScanIndex::NearestNeighbour(std::int32_t x, std::int32_t y, std::int64_t bound) const
{
    std::int64_t best = bound;
    int result = -1;
    for (std::size_t k = 0; k < World.Population.size(); ++k) {
        const TFlitter& f = World.Population[k];
        const std::int64_t d = SquaredDistance(x, y, f.X, f.Y);
        // The row and column tests also rule out a flitter asking from its own cell. Under a bound
        // of 3 only diagonal neighbours, at 1 + 1 = 2, remain.
        if (d < best && x != f.X && y != f.Y) {
            best = d;
            result = static_cast<int>(k);
        }
    }
    return result;
}

int TScanIndex::FittestFlitter() const
{
    std::int32_t best = FittestStart;
    // Starts at 0 rather than -1, so an empty population also yields 0, which is then no valid
    // slot.
    int result = 0;
    for (std::size_t k = 0; k < World.Population.size(); ++k) {
        if (World.Population[k].Health > best) {
            best = World.Population[k].Health;
            result = static_cast<int>(k);
        }
    }
    return result;
}

} // namespace Flitters
