// The Python class World: one world of the model, set up like the runner's, stepped with the
// interpreter's lock released.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>

namespace PyFlitters {

// A seed for a run that was given none, taken from the clock as the runner takes it.
std::uint32_t ClockSeed();

void BindWorld(pybind11::module_& m);

} // namespace PyFlitters
