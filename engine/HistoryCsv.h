// A run's history as CSV, one row per stretch the history keeps, under the runner's column
// names: step (the stretch's last step), avg_age, avg_health, life_level, mean_strength,
// sd_strength, mean_food_pull, sd_food_pull, mean_centre_pull, sd_centre_pull, births, meals,
// contests and mean_generation, then best_age, best_health, best_life_level and row_steps.
//
// A row of a single step (row_steps 1) holds that step's numbers, as the runner writes them.
// A bucketed row (row_steps > 1) stands for the row_steps steps that end at its step: the
// averages, trait statistics and mean generation are their means over those steps, births,
// meals and contests their totals (as the runner counts them between two rows), and the bests
// the highest reached. mean_generation is empty while the world has no individuals.
#pragma once

#include "History.h"

#include <ostream>
#include <string>

namespace Engine {

// The header line, without its line end.
std::string HistoryCsvHeader();
// The header and every row, each ended by "\n".
void WriteHistoryCsv(const THistory& history, std::ostream& out);

} // namespace Engine
