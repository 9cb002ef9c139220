// The names a colouring is given by outside the window: on the runner's command line and in
// Python.
#pragma once

#include "Colouring.h"

#include <optional>
#include <string>
#include <string_view>

namespace Media {

// The colour-by choice a name gives: the World View's names (Render::ColourByName) in any
// case, a space, "-" or "_" alike: "Food pull", "food-pull" and "food_pull" are one choice.
std::optional<Render::TColourBy> ColourByFromName(std::string_view name);

// The accepted names as the runner writes them: "kind, health, age, strength, food-pull,
// centre-pull, generation".
std::string ColourByNames();
// One choice's name in that form: "food-pull".
std::string ColourByOption(Render::TColourBy by);

} // namespace Media
