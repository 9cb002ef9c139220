// The world New sets up in the main window: 20 flitters and 30 food items in 305 x 193, the
// sliders at their starting places, from a seed.
#pragma once

#include "Flitters.h"

#include <cstdint>

inline Flitters::TWorld DefaultWorld(std::uint32_t seed)
{
    Flitters::TWorld world;
    world.Random.Seed(seed);
    world.FieldWidth = 305;
    world.FieldHeight = 193;
    world.WinPrize = 10;
    world.LostPrize = -10;
    Flitters::InitPopulation(world);
    return world;
}
