// CSV rows: a header of column names, then one line of numbers per row, a run's keys first.
#pragma once

#include "Observation.h"
#include "Plan.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Engine::Csv {

// The header line: run,seed,food_gain,win_prize,lost_prize when keyed (then flitters,food when
// the counts are keyed too), then the columns.
std::string Header(
    const std::vector<std::string>& columns, bool keyed, bool countsKeyed = false);
// "run,seed,food_gain,win_prize,lost_prize," of a run, as numbers.
void AppendKeys(std::string& out, const TRun& run);
// One line: keys as AppendKeys gave them (or nothing), then the values.
void AppendRow(std::string& out, std::string_view keys, std::span<const TValue> values);

} // namespace Engine::Csv
