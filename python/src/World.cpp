#include "World.h"

#include "Args.h"
#include "Flitters.h"
#include "Plan.h"
#include "RunConfig.h"
#include "WorldFile.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <stdexcept>
#include <string>

namespace py = pybind11;

namespace PyFlitters {

namespace {

    // One flitter and one food item as numpy records, fields in the order of the agent table.
    struct TFlitterRecord {
        std::int32_t x, y, health, age;
        double strength, food_pull, centre_pull;
    };
    struct TFoodRecord {
        std::int32_t x, y, amount;
    };

    // Between two slices of this many steps the lock is taken back for a moment to see whether
    // Ctrl-C was pressed; a slice takes a few milliseconds.
    constexpr std::uint64_t SliceSteps = 4096;

    struct TPyWorld {
        Flitters::TWorld World;
        std::optional<std::uint32_t> Seed; // none for a loaded world
        std::uint64_t Steps = 0;
        // True while step() runs without the interpreter's lock; the world is then not
        // touched from another thread.
        bool Busy = false;

        void CheckIdle() const
        {
            if (Busy)
                throw std::runtime_error("this World is being stepped by another thread");
        }
    };

    std::int32_t Parameter(py::handle value, const char* name)
    {
        const Flitters::TRange range
            = std::string(name) == "food_gain" ? Flitters::FoodGainRange : Flitters::PrizeRange;
        return static_cast<std::int32_t>(WholeNumber(value, name, range.Low, range.High));
    }

    std::int32_t Count(py::handle value, const char* name)
    {
        return static_cast<std::int32_t>(
            WholeNumber(value, name, Flitters::CountRange.Low, Flitters::CountRange.High));
    }

    TPyWorld* Make(py::handle seed, py::handle width, py::handle height, py::handle foodGain,
        py::handle winPrize, py::handle lostPrize, py::handle flitters, py::handle food)
    {
        auto w = std::make_unique<TPyWorld>();
        Engine::TRun run;
        run.Seed = seed.is_none() ? ClockSeed()
                                  : static_cast<std::uint32_t>(WholeNumber(
                                      seed, "seed", 0, std::numeric_limits<std::uint32_t>::max()));
        w->Seed = run.Seed;
        Engine::TRunConfig garden;
        garden.Width = static_cast<std::int32_t>(
            WholeNumber(width, "width", Flitters::SideRange.Low, Flitters::SideRange.High));
        garden.Height = static_cast<std::int32_t>(
            WholeNumber(height, "height", Flitters::SideRange.Low, Flitters::SideRange.High));
        run.FoodGain = Parameter(foodGain, "food_gain");
        run.WinPrize = Parameter(winPrize, "win_prize");
        run.LostPrize = Parameter(lostPrize, "lost_prize");
        run.FlitterCount = Count(flitters, "flitters");
        run.FoodCount = Count(food, "food");
        CheckGarden(garden.Width, garden.Height, run.FlitterCount, run.FoodCount,
            run.FlitterCount != static_cast<std::int32_t>(Flitters::DefaultFlitterCount)
                || run.FoodCount != static_cast<std::int32_t>(Flitters::DefaultFoodCount));
        // The set-up of a large world takes a while; nothing else can see this one yet.
        py::gil_scoped_release unlocked;
        w->World = Engine::MakeWorld(garden, run);
        return w.release();
    }

    void Step(TPyWorld& w, py::handle n)
    {
        std::uint64_t left = static_cast<std::uint64_t>(
            WholeNumber(n, "n", 0, std::numeric_limits<std::int64_t>::max()));
        w.CheckIdle();
        w.Busy = true;
        while (left > 0) {
            const std::uint64_t slice = std::min(left, SliceSteps);
            {
                py::gil_scoped_release unlocked;
                for (std::uint64_t i = 0; i < slice; ++i)
                    Flitters::StepPopulation(w.World);
            }
            w.Steps += slice;
            left -= slice;
            if (left > 0 && PyErr_CheckSignals() != 0) {
                w.Busy = false;
                throw py::error_already_set();
            }
        }
        w.Busy = false;
    }

    py::array_t<TFlitterRecord> Flitters(const TPyWorld& w)
    {
        w.CheckIdle();
        const auto& population = w.World.Population;
        py::array_t<TFlitterRecord> out(static_cast<py::ssize_t>(population.size()));
        auto rows = out.mutable_unchecked<1>();
        py::ssize_t i = 0;
        for (const auto& f : population)
            rows(i++) = { f.X, f.Y, f.Health, f.Age, f.Strength, f.FoodPull, f.CentrePull };
        return out;
    }

    py::array_t<TFoodRecord> Food(const TPyWorld& w)
    {
        w.CheckIdle();
        const auto& food = w.World.Food;
        py::array_t<TFoodRecord> out(static_cast<py::ssize_t>(food.size()));
        auto rows = out.mutable_unchecked<1>();
        py::ssize_t i = 0;
        for (const auto& item : food)
            rows(i++) = { item.X, item.Y, item.Amount };
        return out;
    }

    // A file name from a str or an os.PathLike.
    std::string PathOf(py::handle path)
    {
        py::object name;
        try {
            name = py::module_::import("os").attr("fsdecode")(path);
        } catch (const py::error_already_set&) {
            throw py::type_error("path takes a file name (str or os.PathLike), not "
                + std::string(py::str(py::type::handle_of(path).attr("__name__"))) + " "
                + Shown(path));
        }
        return name.cast<std::string>();
    }

    void Save(const TPyWorld& w, py::handle path)
    {
        const std::string name = PathOf(path);
        w.CheckIdle();
        try {
            Store::SaveWorld(name, w.World, w.Steps);
        } catch (const Store::TWorldFileError& e) {
            PyErr_SetString(PyExc_OSError, e.what());
            throw py::error_already_set();
        }
    }

    // Raised from a load's check when Ctrl-C (or another signal with a Python handler) came:
    // the interpreter's error is then set.
    struct TInterrupted { };

    TPyWorld* Load(py::handle path)
    {
        const std::string name = PathOf(path);
        auto w = std::make_unique<TPyWorld>();
        try {
            // Other threads run while the file is read; between pieces of it the lock is taken
            // back for a moment to see whether Ctrl-C was pressed.
            py::gil_scoped_release unlocked;
            Store::TSavedWorld saved = Store::LoadWorld(name, [] {
                py::gil_scoped_acquire locked;
                if (PyErr_CheckSignals() != 0)
                    throw TInterrupted {};
            });
            w->World = std::move(saved.World);
            w->Steps = saved.Step;
        } catch (const TInterrupted&) {
            throw py::error_already_set();
        } catch (const Store::TWorldMemoryError& e) {
            PyErr_SetString(PyExc_MemoryError, e.what());
            throw py::error_already_set();
        } catch (const Store::TWorldFileError& e) {
            throw py::value_error(e.what());
        }
        return w.release();
    }

    // A read-only property that waits for no step: refused while another thread steps.
    template <typename F> auto Reader(F f)
    {
        return [f](const TPyWorld& w) {
            w.CheckIdle();
            return f(w);
        };
    }

    template <std::int32_t Flitters::TWorld::*Field>
    void BindParameter(py::class_<TPyWorld>& c, const char* name, const char* doc)
    {
        c.def_property(
            name, Reader([](const TPyWorld& w) { return w.World.*Field; }),
            [name](TPyWorld& w, py::handle value) {
                const std::int32_t v = Parameter(value, name);
                w.CheckIdle();
                w.World.*Field = v;
            },
            doc);
    }

} // namespace

std::uint32_t ClockSeed()
{
    const auto ticks = std::chrono::system_clock::now().time_since_epoch().count();
    return static_cast<std::uint32_t>(ticks ^ (ticks >> 32));
}

void BindWorld(py::module_& m)
{
    PYBIND11_NUMPY_DTYPE(TFlitterRecord, x, y, health, age, strength, food_pull, centre_pull);
    PYBIND11_NUMPY_DTYPE(TFoodRecord, x, y, amount);

    namespace F = Flitters;
    const auto span
        = [](F::TRange r) { return std::to_string(r.Low) + " to " + std::to_string(r.High); };
    const std::string doc = "A garden of flitters and food, set up as ``aflitters-sim`` sets up "
                            "a run.\n\nWorld(seed=None, width="
        + std::to_string(F::DefaultWidth) + ", height=" + std::to_string(F::DefaultHeight)
        + ", food_gain=" + std::to_string(F::DefaultFoodGain) + ", win_prize="
        + std::to_string(F::DefaultWinPrize) + ", lost_prize=" + std::to_string(F::DefaultLostPrize)
        + ",\n      flitters=" + std::to_string(F::DefaultFlitterCount)
        + ", food=" + std::to_string(F::DefaultFoodCount)
        + ")\n\nseed is 0 to 4294967295 (None: taken from the clock, readable as ``seed``); "
          "food_gain\nis "
        + span(F::FoodGainRange) + ", win_prize and lost_prize " + span(F::PrizeRange)
        + "; flitters and food, the numbers of\nflitters and food items, are " + span(F::CountRange)
        + " each. The garden is width x height cells,\neach side " + span(F::SideRange)
        + ", with at least flitters + food + 1 cells ("
        + std::to_string(F::MinFieldCells(F::DefaultFlitterCount, F::DefaultFoodCount))
        + " by default).\n"
          "``World(seed=s, flitters=n, food=m).step(k)`` gives the world of\n"
          "``aflitters-sim --seed s --flitters n --food m --steps k``.";
    py::class_<TPyWorld> c(m, "World", doc.c_str());
    c.def(py::init(&Make), py::arg("seed") = py::none(), py::arg("width") = Flitters::DefaultWidth,
        py::arg("height") = Flitters::DefaultHeight,
        py::arg("food_gain") = Flitters::DefaultFoodGain,
        py::arg("win_prize") = Flitters::DefaultWinPrize,
        py::arg("lost_prize") = Flitters::DefaultLostPrize,
        py::arg("flitters") = Flitters::DefaultFlitterCount,
        py::arg("food") = Flitters::DefaultFoodCount, "Sets up a new world (see the class).");
    c.def("step", &Step, py::arg("n") = 1,
        "Steps the world n times (n from 0), with the interpreter's lock released; Ctrl-C\n"
        "stops it between slices of steps with KeyboardInterrupt, the steps taken so far kept.");
    c.def_property_readonly("seed", Reader([](const TPyWorld& w) { return w.Seed; }),
        "The seed the world's random source was set up with; None for a loaded world.");
    c.def("save", &Save, py::arg("path"),
        "Writes the world to path as a saved-world file, which aflitters-sim --load and the\n"
        "desktop program read: atomically (a temporary file beside it, synced and renamed),\n"
        "so path holds the old file until the new one is whole. Raises OSError naming the\n"
        "file when it cannot be written.");
    c.def_static("load", &Load, py::arg("path"),
        "The world saved in path (by save, aflitters-sim --save or the desktop program),\n"
        "continuing exactly as the saved one would have: its steps, parameters, garden and\n"
        "random source, and its numbers of flitters and food items, whatever they are. A\n"
        "file that is not a whole, valid saved world (or not a regular file) raises ValueError\n"
        "with the runner's message, one line naming the file and what is wrong; MemoryError\n"
        "when the world does not fit in memory. The file may be gzip-compressed. Other threads\n"
        "run during the load, and Ctrl-C ends it with KeyboardInterrupt.");
    c.def_property_readonly("width", Reader([](const TPyWorld& w) { return w.World.FieldWidth; }),
        "Width of the garden in cells.");
    c.def_property_readonly("height", Reader([](const TPyWorld& w) { return w.World.FieldHeight; }),
        "Height of the garden in cells.");
    c.def_property_readonly("step_count",
        Reader([](const TPyWorld& w) { return w.World.StepCount; }),
        "The model's step counter: 1 to 30001, then 1 again (0 after set-up).");
    c.def_property_readonly("steps", Reader([](const TPyWorld& w) { return w.Steps; }),
        "Steps taken since set-up (the runner's ``step`` column).");
    c.def_property_readonly("food_centre", Reader([](const TPyWorld& w) {
        return py::make_tuple(w.World.FoodCentre.X, w.World.FoodCentre.Y);
    }),
        "The food centre (x, y) the last step computed; (0, 0) before the first step.");
    c.def_property_readonly("avg_age",
        Reader([](const TPyWorld& w) { return Flitters::AverageAge(w.World); }),
        "Mean age of the flitters, rounded half to even.");
    c.def_property_readonly("avg_health",
        Reader([](const TPyWorld& w) { return Flitters::AverageHealth(w.World); }),
        "Mean health of the flitters, rounded half to even.");
    c.def_property_readonly("flitters", &Flitters,
        "A copy of the flitters in index order, one record for each of the world's flitters:\n"
        "a numpy structured array with the fields x, y, health, age (int32) and strength,\n"
        "food_pull, centre_pull (float64).");
    c.def_property_readonly("food", &Food,
        "A copy of the food items in index order, one record for each of the world's items:\n"
        "a numpy structured array with the fields x, y, amount (int32).");
    BindParameter<&Flitters::TWorld::FoodGain>(c, "food_gain",
        ("Health a meal brings, " + span(F::FoodGainRange)
            + "; a new value takes effect from the next step.")
            .c_str());
    BindParameter<&Flitters::TWorld::WinPrize>(c, "win_prize",
        ("Health a contest moves, " + span(F::PrizeRange)
            + "; a new value takes effect from the next step.")
            .c_str());
    BindParameter<&Flitters::TWorld::LostPrize>(c, "lost_prize",
        ("The Lost Prize setting, " + span(F::PrizeRange)
            + "; kept with the world, the step does not read it.")
            .c_str());
    c.def("__repr__", [](const TPyWorld& w) {
        const auto& world = w.World;
        return "<aflitters.World seed=" + (w.Seed ? std::to_string(*w.Seed) : "None") + " garden "
            + std::to_string(world.FieldWidth) + "x" + std::to_string(world.FieldHeight)
            + " flitters=" + std::to_string(world.Population.size()) + " food="
            + std::to_string(world.Food.size()) + " food_gain=" + std::to_string(world.FoodGain)
            + " win_prize=" + std::to_string(world.WinPrize) + " lost_prize="
            + std::to_string(world.LostPrize) + " steps=" + std::to_string(w.Steps) + ">";
    });
}

} // namespace PyFlitters
