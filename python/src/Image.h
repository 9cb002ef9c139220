// Pictures of a World from Python: World.image, the legend that aflitters.plot.garden draws
// beside it, and videos of a run. They are drawn by the same picture function as the runner's
// frames, so the same world at the same size and colouring gives the same pixels.
#pragma once

#include "PyWorld.h"

#include <pybind11/pybind11.h>

namespace PyFlitters {

// World.image and World._legend.
void BindImage(pybind11::class_<TPyWorld>& world);
// _core.COLOUR_MAP and _core.video.
void BindVideo(pybind11::module_& m);

} // namespace PyFlitters
