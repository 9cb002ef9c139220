// The reference spatial index: every question is answered by scanning every slot in index
// order, exactly as the rules put it. Nothing is kept, so nothing needs telling.
#pragma once

#include "SpatialIndex.h"

namespace Flitters {

class TScanIndex {
public:
    explicit TScanIndex(const TWorld& world) : World(world) { }

    bool Occupied(std::int32_t x, std::int32_t y) const;
    int NearestFood(std::int32_t x, std::int32_t y, std::int64_t bound) const;
    int NearestNeighbour(std::int32_t x, std::int32_t y, std::int64_t bound) const;
    int FittestFlitter() const;

    void FlitterMoved(int, TCell) { }
    void FoodMoved(int, TCell) { }
    void HealthChanged(int) { }
    void TurnBegins(int) { }

private:
    const TWorld& World;
};

static_assert(SpatialIndex<TScanIndex>);

} // namespace Flitters
