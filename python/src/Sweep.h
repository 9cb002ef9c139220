// Sweeps from Python: the engine runs them on its own threads and writes their CSV rows into a
// buffer, while the calling thread waits without the interpreter's lock, watching for Ctrl-C.
#pragma once

#include <pybind11/pybind11.h>

namespace PyFlitters {

void BindSweep(pybind11::module_& m);

} // namespace PyFlitters
