// THistorySampler: what a world reports to its history after each step, beyond the averages
// and bests its window keeps: the traits' means and standard deviations, the step's births,
// meals and contests, and the mean generation.
//
// The traits and generations change only when an offspring is born, so the O(N) walk over
// the flitters is made only after a step with a birth (and at the first reading); any other
// step costs the same few copies whatever the world's size. The caller reads every step, in
// order, from the thread that steps the world, and calls Reset when another world comes in.
#pragma once

#include "History.h"
#include "Observation.h"

namespace Engine {

class THistorySampler {
public:
    void Reset() { Known = false; }
    // Fills the trait, event and generation columns of row for the world as it stands after a
    // step (or its set-up: then its tally is zero). The other columns are left as they are.
    void Read(const Flitters::TWorld& world, THistoryRow& row);

private:
    bool Known = false;
    TTraitStats Strength, FoodPull, CentrePull;
    double MeanGeneration = 0.0;
};

} // namespace Engine
