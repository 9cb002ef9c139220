// JSON Lines rows: one object per line holding a run's keys (when given) and the whole world.
#pragma once

#include "Flitters.h"
#include "Plan.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Engine::JsonLines {

// The run's keys as JSON members, each followed by ", ".
void AppendKeys(std::string& out, const TRun& run);
// {keys "step", "step_count", "food_centre", "flitters" and "food"} and a newline.
void AppendWorld(
    std::string& out, const Flitters::TWorld& world, std::uint64_t step, std::string_view keys);

} // namespace Engine::JsonLines
