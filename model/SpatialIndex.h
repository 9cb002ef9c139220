// The questions the rules ask about where things are, and what they tell the index when
// something changes. The rules (Rules.h) are written over this interface; three indices
// answer it: TScanIndex, the plain reference that scans every slot for every question;
// TGridIndex, for any counts (tiles of lanes, clear circles, ordered health); and TLaneIndex,
// for the default counts (a byte grid and food coordinates in vector lanes).
#pragma once

#include "Flitters.h"

#include <concepts>
#include <cstdint>
#include <limits>

namespace Flitters {

// Squared distance below which a slot touches a cell diagonally or nearer: the feeding and
// contest stages need only the nearest item or neighbour inside it.
constexpr std::int64_t TouchBound = 3;

// In 64 bits; cells 2^31 or more apart on an axis (only slots placed by hand so far outside
// the garden) give the largest value, which no bound reaches, instead of overflowing.
inline std::int64_t SquaredDistance(
    std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2)
{
    constexpr std::int64_t Apart = std::int64_t { 1 } << 31;
    const std::int64_t dx = std::int64_t { x1 } - x2;
    const std::int64_t dy = std::int64_t { y1 } - y2;
    if (dx >= Apart || -dx >= Apart || dy >= Apart || -dy >= Apart)
        return std::numeric_limits<std::int64_t>::max();
    return dx * dx + dy * dy;
}

// An index serves one world between its Sync and the end of a set-up or step:
// - Occupied(x, y): some flitter or food slot holds exactly that cell;
// - NearestFood(x, y, bound): the food item nearest to (x, y) at a squared distance below
//   bound, the first of equally near ones; -1 if none is that near;
// - NearestNeighbour(x, y, bound): the same over the flitters that share neither the row nor
//   the column of (x, y);
// - FittestFlitter(): the first of the healthiest flitters whose health is above
//   FittestStart; flitter 0 if none is;
// - FlitterMoved(I, cell) and FoodMoved(J, cell): the slot is about to move to cell (the world
//   still holds the old one);
// - HealthChanged(I): flitter I's health has changed (ageing, a birth, a meal or a contest);
// - TurnBegins(I): flitter I's turn of the step begins, and the questions until the next turn
//   are about its cell (an index may keep per-flitter hints; answers never depend on them).
template <typename T>
concept SpatialIndex = requires(T& index, const T& constIndex, std::int32_t x, std::int32_t y,
    std::int64_t bound, int slot, TCell cell) {
    { constIndex.Occupied(x, y) } -> std::same_as<bool>;
    { constIndex.NearestFood(x, y, bound) } -> std::same_as<int>;
    { constIndex.NearestNeighbour(x, y, bound) } -> std::same_as<int>;
    { index.FittestFlitter() } -> std::same_as<int>;
    index.FlitterMoved(slot, cell);
    index.FoodMoved(slot, cell);
    index.HealthChanged(slot);
    index.TurnBegins(slot);
};

} // namespace Flitters
