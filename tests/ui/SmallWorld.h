// The small world the World View's tests show.
#pragma once

#include "Flitters.h"

// A 40 x 30 garden: flitter 1 at (10, 10), 2 at (20, 15) young, 3 at (30, 5); food at (12, 20)
// and (20, 15) under flitter 2. Traits in the order strength, centre pull, food pull. The
// individuals: #41 of generation 3, #7 of generation 0 and #52 of generation 10.
inline Flitters::TWorld SmallWorld()
{
    Flitters::TWorld w(3, 2);
    w.FieldWidth = 40;
    w.FieldHeight = 30;
    w.Population[0] = { 10, 10, 50, 9, 0.25, 0.5, 0.75 };
    w.Population[1] = { 20, 15, 100, 2, 0.5, 0.5, 0.5 };
    w.Population[2] = { 30, 5, -25, 40, 1.0, 0.0, 0.0 };
    w.Food[0] = { 12, 20, 20 };
    w.Food[1] = { 20, 15, 7 };
    w.StepCount = 8;
    w.Elapsed = 8;
    w.Individuals
        = { { 41, 30, 0, 3, 0, 0, 0 }, { 7, 0, 0, 0, 7, 0, 0 }, { 52, 41, 0, 10, 0, 0, 0 } };
    w.NextId = 53;
    w.FoodGain = 5;
    w.WinPrize = 10;
    w.LostPrize = -10;
    return w;
}
