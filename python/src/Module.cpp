// The extension module aflitters._core: what the package builds on, in C++.
#include "Args.h"
#include "Image.h"
#include "Settings.h"
#include "Sweep.h"
#include "Version.h"
#include "World.h"

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

PYBIND11_MODULE(_core, m)
{
    m.doc() = "The ALife Flitters model and engine in C++; use the package aflitters.";
    m.attr("__version__") = AFlitters::Version;
    // What the parameters of a world, a run and a sweep take, and their defaults, for the
    // package's Python layer.
    namespace F = Flitters;
    const auto range = [](F::TRange r) { return pybind11::make_tuple(r.Low, r.High); };
    pybind11::dict ranges, defaults;
    ranges["food_gain"] = range(F::FoodGainRange);
    ranges["win_prize"] = range(F::PrizeRange);
    ranges["lost_prize"] = range(F::PrizeRange);
    ranges["width"] = range(F::SideRange);
    ranges["height"] = range(F::SideRange);
    ranges["flitters"] = range(F::CountRange);
    ranges["food"] = range(F::CountRange);
    defaults["food_gain"] = F::DefaultFoodGain;
    defaults["win_prize"] = F::DefaultWinPrize;
    defaults["lost_prize"] = F::DefaultLostPrize;
    defaults["width"] = F::DefaultWidth;
    defaults["height"] = F::DefaultHeight;
    defaults["flitters"] = F::DefaultFlitterCount;
    defaults["food"] = F::DefaultFoodCount;
    m.attr("RANGES") = ranges;
    m.attr("DEFAULTS") = defaults;
    PyFlitters::BindWorld(m);
    PyFlitters::BindSweep(m);
    PyFlitters::BindVideo(m);
    m.def("_unexpected_keyword", &PyFlitters::UnexpectedKeyword, pybind11::arg("function"),
        pybind11::arg("keyword"), pybind11::arg("accepted"),
        "The refusal of a keyword argument that function does not take.");
}
