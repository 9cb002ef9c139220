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

// An index serves one world between its Sync and the end of a set-up or step.
//
// What every index answers, exactly as the scan over the slots in index order would, whatever
// it keeps:
// - Occupied(x, y): some flitter or food slot holds exactly that cell;
// - NearestFood(x, y, bound): the food item nearest to (x, y) at a squared distance below
//   bound, the first of equally near ones; -1 if none is that near;
// - NearestNeighbour(x, y, bound): the same over the flitters that share neither the row nor
//   the column of (x, y);
// - FittestFlitter(): the first of the healthiest flitters whose health is above
//   FittestStart; flitter 0 if none is.
//
// What it is told, and when:
// - FlitterMoved(I, cell) and FoodMoved(J, cell): the slot is about to move to cell; the world
//   still holds the old one;
// - HealthChanged(I): flitter I's health has just been written (ageing, a birth, a meal or a
//   contest);
// - TurnBegins(I): flitter I's turn of the step begins.
//
// The order of the calls, which the rules make and an index may rely on (Rules.h; a test
// records it around the scanning index):
//   set-up:  for each flitter I in order: Occupied until a free cell is drawn,
//            FlitterMoved(I, cell), HealthChanged(I); then for each food item J in order:
//            Occupied until a free cell, FoodMoved(J, cell);
//   step:    for each flitter I in order:
//              TurnBegins(I);
//              move:     NearestFood(its cell, SearchBound), Occupied(the target),
//                        FlitterMoved(I, target) when that is free;
//              ageing:   HealthChanged(I);
//              or birth: FittestFlitter(), Occupied until a free cell, FlitterMoved(I, cell),
//                        HealthChanged(I);
//              meal:     NearestFood(its cell, TouchBound), HealthChanged(I) when it eats;
//              contest:  NearestNeighbour(its cell, TouchBound), HealthChanged(I) and
//                        HealthChanged(K) when K touches it;
//            then for each food item J in order that is eaten up: Occupied until a free cell,
//            FoodMoved(J, cell).
// So an index may assume that:
// - within a step every flitter's turn comes once, in index order, and the first change of a
//   flitter's health in its own turn is its ageing (a loss of HealthLoss from a health of 0 or
//   more) or its birth; the grid index's tree of healths keeps each flitter's leaf one ageing
//   up from its turn on because of this;
// - the step's last turn comes before the next Sync, which is where the world's slots and
//   healths may have been written from outside;
// - no food item moves during the flitters' turns.
//
// Hints: TurnBegins names the flitter the questions until the next turn are mostly about, and
// an index may keep what it learns for it (the grid index's clear circles, prefetches). An
// index may also give a food item's cell, FoodCell(J), where it knows it without the world's
// item (Rules.h reads the world's item otherwise). An index that asks memory ahead
// (AsksAhead) is named, in the regrowth pass, each eaten-up item some items before its turn
// (FoodLeavesSoon) and the cells the pass is about to draw (FoodMayArrive), which are mostly the
// cells the items will take. An answer never depends on a hint:
// questions at any cell, between any calls, are answered as above, so the question-by-question
// tests may ask anything at any time.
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
