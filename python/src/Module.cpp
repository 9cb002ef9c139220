// The extension module aflitters._core: what the package builds on, in C++.
#include "Args.h"
#include "Sweep.h"
#include "Version.h"
#include "World.h"

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

PYBIND11_MODULE(_core, m)
{
    m.doc() = "The ALife Flitters model and engine in C++; use the package aflitters.";
    m.attr("__version__") = AFlitters::Version;
    PyFlitters::BindWorld(m);
    PyFlitters::BindSweep(m);
    m.def("_unexpected_keyword", &PyFlitters::UnexpectedKeyword, pybind11::arg("function"),
        pybind11::arg("keyword"), pybind11::arg("accepted"),
        "The refusal of a keyword argument that function does not take.");
}
