// The default world as the main window's New sets it up from a seed, some steps on: what a
// window's run is compared with, and what the benchmarks of the window and of pictures time.
#pragma once

#include "Flitters.h"

#include <cstdint>

inline Flitters::TWorld DefaultWorld(std::uint32_t seed, int steps = 0)
{
    Flitters::TWorld w;
    w.Random.Seed(seed);
    w.FieldWidth = 305;
    w.FieldHeight = 193;
    w.WinPrize = 10;
    w.LostPrize = -10;
    Flitters::InitPopulation(w);
    for (int i = 0; i < steps; ++i)
        Flitters::StepPopulation(w);
    return w;
}
