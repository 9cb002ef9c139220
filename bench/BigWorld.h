// The benchmarks' big world: a million flitters and a million food items in a 10000 x 10000
// garden, set up from seed 12345 and stepped a few times so that ages and healths differ.
#pragma once

#include "Flitters.h"

inline Flitters::TWorld MakeBigWorld(int steps)
{
    Flitters::TWorld w(1000000, 1000000);
    w.FieldWidth = 10000;
    w.FieldHeight = 10000;
    w.Random.Seed(12345);
    Flitters::InitPopulation(w);
    for (int i = 0; i < steps; ++i)
        Flitters::StepPopulation(w);
    return w;
}
