// The extension module aflitters._core: what the package builds on, in C++.
#include "Sweep.h"
#include "Version.h"
#include "World.h"

#include <pybind11/pybind11.h>

PYBIND11_MODULE(_core, m)
{
    m.doc() = "The ALife Flitters model and engine in C++; use the package aflitters.";
    m.attr("__version__") = AFlitters::Version;
    PyFlitters::BindWorld(m);
    PyFlitters::BindSweep(m);
}
