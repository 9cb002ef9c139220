/*
 * Gives Python the World class, which builds, loads, steps, edits, reads and saves one TPyWorld.
 * Make and Load create it, Step moves it on in slices without the interpreter's lock, and
 * BindWorld ties them and the properties to Python. The Busy mark keeps threads apart: Step holds
 * it through a TBusyWhile, and the setters call CheckIdle after converting their values and before
 * they touch the world. set_flitters and set_food go through Edit, which tries the change on a
 * copy first. Ctrl-C is looked for between slices and, through TSignalPoll, inside long draws for
 * free cells.
 */
#include "World.h"

#include "Image.h"
#include "PyWorld.h"

#include "Args.h"
#include "Flitters.h"
#include "Lineage.h"
#include "Plan.h"
#include "RunConfig.h"
#include "WorldFile.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

namespace py = pybind11;

namespace PyFlitters {

namespace {

    // One flitter and one food item as numpy records, fields in the order of the agent table.
    struct TFlitterRecord {
        // The four 32-bit fields come first, so the 64-bit ones start at byte 16 and the record
        // has no gaps: 56 bytes in all. Flitters fills a record by position, so a field moved here
        // must move there too.
        std::int32_t x, y, health, age;
        double strength, food_pull, centre_pull;
        std::uint64_t id, generation;
    };
    struct TFoodRecord {
        std::int32_t x, y, amount;
    };

    // Between two slices of steps the lock is taken back for a moment to see whether Ctrl-C
    // was pressed. A slice is this many slot-steps (a step of a world with n flitters and m
    // food items is n + m of them), a few milliseconds, and at least one step.
    constexpr std::uint64_t SliceWork = std::uint64_t { 1 } << 16;
    // How often a step that draws long for free cells looks for Ctrl-C.
    constexpr auto SignalCheck = std::chrono::milliseconds(20);

    // Asked by a set-up or step while it draws cells for free ones: at most every SignalCheck
    // it takes the interpreter's lock and runs the signal handlers. When one raises (Ctrl-C's
    // KeyboardInterrupt), the set-up or step stops with TStopped and the exception stays set
    // for the caller to raise.
    class TSignalPoll final : public Flitters::TStopPoll {
    public:
        bool StopRequested() override
        {
            // Once a handler has raised, the answer stays true and no handler runs again over the
            // exception that is set.
            if (Raised)
                return true;
            const auto now = std::chrono::steady_clock::now();
            // Checked starts at construction, so work that ends within the first 20 ms does not
            // touch the lock.
            if (now - Checked < SignalCheck)
                return false;
            Checked = now;
            // Python's C functions need the lock, which the code that asks has released. On a
            // thread other than Python's main one PyErr_CheckSignals runs no handler and returns
            // 0.
            py::gil_scoped_acquire locked;
            Raised = PyErr_CheckSignals() != 0;
            return Raised;
        }

    private:
        bool Raised = false;
        std::chrono::steady_clock::time_point Checked = std::chrono::steady_clock::now();
    };

    // Whether a step of the world may draw long for free cells: when fewer than half the
    // garden's cells are free.
    bool Crowded(const Flitters::TWorld& world)
    {
        // Reckoned in double, so that large sides cannot overflow an integer product. In a garden
        // of 10 x 10 cells, 50 slots give 100 > 100, not crowded, and 51 give 102 > 100, crowded.
        const double cells = double(world.FieldWidth) * double(world.FieldHeight);
        return 2 * (double(world.Population.size()) + double(world.Food.size())) > cells;
    }

    // The name serves both as the word in the error message and as the choice of range:
    // "food_gain" has its own, any other name gets the prize range.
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


    // Most arguments come as plain handles, so that each is checked by name here rather than
    // refused by pybind11 with a list of signatures. The unique_ptr owns the world until the last
    // line, so an exception on the way frees it; release then passes the ownership to pybind11.
    TPyWorld* Make(py::handle seed, py::handle width, py::handle height, py::handle foodGain,
        py::handle winPrize, py::handle lostPrize, py::handle flitters, py::handle food,
        bool lineage, py::handle mutation, py::handle healthLoss, py::handle offspringHealth,
        py::handle foodAmount, py::handle contest)
    {
        auto w = std::make_unique<TPyWorld>();
        Engine::TRun run;
        run.Seed = seed.is_none() ? ClockSeed()
                                  : static_cast<std::uint32_t>(WholeNumber(
                                      seed, "seed", 0, std::numeric_limits<std::uint32_t>::max()));
        // A seed drawn from the clock is kept like a given one, so the run can be repeated from
        // the seed property.
        w->Seed = run.Seed;
        // garden carries the two sides into MakeWorld and keeps its defaults otherwise; the
        // counts, prizes and knobs travel in run.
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
        run.Mutation = RealNumber(
            mutation, "mutation", Flitters::MutationRange.Low, Flitters::MutationRange.High);
        const auto whole = [](py::handle value, const char* name, Flitters::TRange range) {
            return static_cast<std::int32_t>(WholeNumber(value, name, range.Low, range.High));
        };
        run.HealthLoss = whole(healthLoss, "health_loss", Flitters::HealthLossRange);
        run.OffspringHealth
            = whole(offspringHealth, "offspring_health", Flitters::OffspringHealthRange);
        run.FoodAmount = whole(foodAmount, "food_amount", Flitters::FoodAmountRange);
        run.Contest = ContestRuleArg(contest, "contest");
        CheckGarden(garden.Width, garden.Height, run.FlitterCount, run.FoodCount,
            run.FlitterCount != static_cast<std::int32_t>(Flitters::DefaultFlitterCount)
                || run.FoodCount != static_cast<std::int32_t>(Flitters::DefaultFoodCount));
        WarnIfCrowded(garden.Width, garden.Height, static_cast<std::uint64_t>(run.FlitterCount),
            static_cast<std::uint64_t>(run.FoodCount));
        // The set-up of a large world takes a while; nothing else can see this one yet.
        TSignalPoll poll;
        // The release stands inside the try, so unwinding has taken the lock back before a handler
        // below touches Python.
        try {
            py::gil_scoped_release unlocked;
            w->World = Engine::MakeWorld(garden, run, &poll);
        } catch (const Flitters::TStopped&) {
            // The poll has left the handler's exception set; error_already_set picks it up and
            // carries it out.
            throw py::error_already_set();
        } catch (const std::bad_alloc&) {
            const std::string what = "out of memory for a world of "
                + Flitters::CountsText(static_cast<std::uint64_t>(run.FlitterCount),
                    static_cast<std::uint64_t>(run.FoodCount))
                + " in a garden of " + std::to_string(garden.Width) + " x "
                + std::to_string(garden.Height) + " cells";
            PyErr_SetString(PyExc_MemoryError, what.c_str());
            throw py::error_already_set();
        }
        // The lineage starts from the world's present state, so this must come after MakeWorld has
        // filled it.
        w->KeepLineage(lineage);
        return w.release();
    }

    // Copies into a new array, so later steps do not change what Python holds. Population and
    // Individuals run in parallel: entry i of both is the same flitter, which is why SetFlitters
    // resizes the two together.
    py::array_t<TFlitterRecord> Flitters(const TPyWorld& w)
    {
        w.CheckIdle();
        const auto& population = w.World.Population;
        py::array_t<TFlitterRecord> out(static_cast<py::ssize_t>(population.size()));
        // Unchecked access skips the bounds test for each element; the loop writes exactly
        // population.size() rows, the size the array was made with.
        auto rows = out.mutable_unchecked<1>();
        py::ssize_t i = 0;
        for (const auto& f : population) {
            const Flitters::TIndividual& who = w.World.Individuals[static_cast<std::size_t>(i)];
            rows(i) = { f.X, f.Y, f.Health, f.Age, f.Strength, f.FoodPull, f.CentrePull, who.Id,
                who.Generation };
            ++i;
        }
        return out;
    }

    // A copy like that of Flitters, taken whole while the lock is held, so no step can start
    // halfway through it.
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

    // The fields of one kind of slot, in the order of its records.
    const std::vector<std::string> FlitterFieldNames { "x", "y", "health", "age", "strength",
        "food_pull", "centre_pull" };
    // SetFood reads its values by position in this list, 0 to 2, as SetFlitters does with the list
    // above, so names and indexes must change together.
    const std::vector<std::string> FoodFieldNames { "x", "y", "amount" };

    // The records as rows of Python values in field order: a numpy structured array (its
    // fields by name), or a sequence of tuples (in field order) or of dicts (by name).
    // Fields in `spare` (what the world itself gives, such as a flitter's id) may be present
    // too; they are not read.
    std::vector<py::tuple> Rows(py::handle records, const char* list,
        const std::vector<std::string>& names, const std::vector<std::string>& spare = {})
    {
        const std::string fields = [&] {
            std::string text;
            for (const auto& n : names)
                text += (text.empty() ? "" : ", ") + n;
            return text;
        }();
        const std::string takes = std::string("set_") + list + " takes a numpy structured array "
            + "with the fields " + fields + ", or a sequence of records (tuples in that order or "
            + "dicts)";
        py::object rows;
        // Arrays are tested first: a numpy array also passes PySequence_Check, and would then miss
        // the check of its field names.
        if (py::isinstance<py::array>(records)) {
            const py::array array = py::reinterpret_borrow<py::array>(records);
            const py::object given = array.dtype().attr("names");
            // A plain array has no field names, so its dtype gives None; a structured one must
            // have one dimension, a record for each slot.
            if (given.is_none() || array.ndim() != 1)
                throw py::type_error(
                    takes + ", not an array of " + std::string(py::str(array.dtype())));
            std::vector<std::string> have = given.cast<std::vector<std::string>>();
            // The spare fields go before the comparison, so an array as Flitters returned it, with
            // id and generation, is taken back as it is.
            std::erase_if(have, [&](const std::string& name) {
                return std::find(spare.begin(), spare.end(), name) != spare.end();
            });
            // Sorted copies are compared, so the array's fields may stand in any order, while one
            // missing or one too many is refused.
            std::vector<std::string> sortedHave = have, sortedNames = names;
            std::sort(sortedHave.begin(), sortedHave.end());
            std::sort(sortedNames.begin(), sortedNames.end());
            if (sortedHave != sortedNames)
                throw py::type_error(
                    takes + "; the array's fields are " + std::string(py::str(given)));
            // Indexing with a list of names picks those fields in that order, and tolist turns the
            // rows into tuples of plain Python values. An array thus goes on below as a list of
            // tuples already in field order and without spares.
            py::list order;
            for (const auto& n : names)
                order.append(n);
            rows = array[order].attr("tolist")();
        } else if (PySequence_Check(records.ptr()) && !PyUnicode_Check(records.ptr())
            && !PyBytes_Check(records.ptr())) {
            rows = py::reinterpret_borrow<py::object>(records);
        } else {
            throw py::type_error(takes + ", not " + Shown(records));
        }
        const py::sequence sequence = py::reinterpret_borrow<py::sequence>(rows);
        std::vector<py::tuple> out;
        out.reserve(sequence.size());
        for (std::size_t i = 0; i < sequence.size(); ++i) {
            const py::object item = sequence[i];
            const std::string where = std::string(list) + "[" + std::to_string(i) + "]";
            py::tuple row(names.size());
            if (PyDict_Check(item.ptr())) {
                const py::dict record = py::reinterpret_borrow<py::dict>(item);
                for (std::size_t k = 0; k < names.size(); ++k) {
                    if (!record.contains(names[k]))
                        throw py::value_error(where + " has no " + names[k]);
                    row[k] = record[py::str(names[k])];
                }
                // Every wanted name is known to be there by now, so the size alone shows a
                // stranger. A flitter's dict with the 7 names and id has 8 entries, 7 + 1, and
                // passes; a further key "colour" makes 9 against 8 and is refused.
                std::size_t spares = 0;
                for (const auto& name : spare)
                    spares += record.contains(name) ? 1 : 0;
                if (record.size() != names.size() + spares)
                {
                    std::string why = where + " has fields other than ";
                    why += fields;
                    throw py::value_error(why);
                }
            } else if (PySequence_Check(item.ptr()) && !PyUnicode_Check(item.ptr())
                && (py::len(item) == names.size()
                    || py::len(item) == names.size() + spare.size())) {
                // The length is that of the names, or of names and spares together: 7 or 9 for a
                // flitter, 3 for a food item. The first names.size() values are read, so in a long
                // tuple the spares must stand last, as in the records Flitters gives.
                for (std::size_t k = 0; k < names.size(); ++k)
                    row[k] = py::reinterpret_borrow<py::sequence>(item)[k];
            } else {
                std::string why = where + " is " + Shown(item);
                why += "; a record has the fields ";
                why += fields;
                why += " (a tuple in that order or a dict)";
                throw py::type_error(why);
            }
            out.push_back(std::move(row));
        }
        return out;
    }

    // Any whole number that fits 32 bits. Narrower limits, such as a cell inside the garden, are
    // left to the loader's checks in Edit.
    std::int32_t Int32Field(py::handle value, const std::string& field)
    {
        return static_cast<std::int32_t>(WholeNumber(value, field,
            std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    }

    // A trait as a saved world's loader takes it: a finite number that is not negative.
    double TraitField(py::handle value, const std::string& field)
    {
        // A Python bool is an int and would count as 1 or 0, so it is refused first. The other
        // tests let in floats, ints and objects that convert to a number, such as numpy scalars.
        if (PyBool_Check(value.ptr())
            || !(PyFloat_Check(value.ptr()) || PyIndex_Check(value.ptr())
                || PyNumber_Check(value.ptr())))
            throw py::type_error(field + " takes a number, not " + Shown(value));
        const double d = py::reinterpret_borrow<py::object>(value).cast<double>();
        if (!std::isfinite(d))
            throw py::value_error(field + " is not finite");
        // The sign bit also catches -0.0, which a test with < 0 would let through. NaN and the
        // infinities have been refused by this line.
        if (std::signbit(d))
            throw py::value_error(field + " is " + Shown(value) + "; a trait is not negative");
        return d;
    }

    // Replaces the world's flitters or food items with the records, or refuses them whole,
    // leaving the world as it was: each value as the loader takes it, then the world they
    // make through the loader's own checks (counts, cells in the garden, one slot a cell).
    template <typename TEdit> void Edit(TPyWorld& w, const char* list, const TEdit& edit)
    {
        // The callers have turned the records into C++ values before this check: that conversion
        // can run Python code, during which another thread may begin a step.
        w.CheckIdle();
        // The edit works on a full copy, so whatever it or the parse throws leaves w.World
        // untouched.
        Flitters::TWorld candidate = w.World;
        edit(candidate);
        try {
            // The parsed world is dropped; what counts is that writing the candidate as text and
            // reading it back raises nothing. Edited worlds and saved files are thus held to one
            // set of rules.
            Store::ParseWorld(Store::WorldText(candidate, w.Steps));
        } catch (const Store::TWorldTextError& e) {
            std::string why = e.what();
            if (why.rfind("it ", 0) == 0)
                why = why.substr(3);
            else if (why.rfind("its ", 0) == 0)
                why = "its " + why.substr(4);
            throw py::value_error(std::string("set_") + list + " refused the records: " + why);
        }
        // Past the checks, the slots, their individuals, the next id and the food are moved over.
        // The garden, the parameters and the step count stay as they were.
        w.World.Population = std::move(candidate.Population);
        w.World.Individuals = std::move(candidate.Individuals);
        w.World.NextId = candidate.NextId;
        w.World.Food = std::move(candidate.Food);
        // The index the step keeps is built afresh for the new slots.
        w.World.IndexCache() = Flitters::TIndexCache();
    }

    void SetFlitters(TPyWorld& w, py::handle records)
    {
        const auto rows = Rows(records, "flitters", FlitterFieldNames, { "id", "generation" });
        std::vector<Flitters::TFlitter> population(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const std::string where = "flitters[" + std::to_string(i) + "].";
            const py::tuple& r = rows[i];
            auto& f = population[i];
            // The indexes follow FlitterFieldNames: r[0] is x and r[6] is centre_pull. The prefix
            // puts the record's place in a message, such as "flitters[2].x".
            f.X = Int32Field(r[0], where + "x");
            f.Y = Int32Field(r[1], where + "y");
            f.Health = Int32Field(r[2], where + "health");
            f.Age = Int32Field(r[3], where + "age");
            f.Strength = TraitField(r[4], where + "strength");
            f.FoodPull = TraitField(r[5], where + "food_pull");
            f.CentrePull = TraitField(r[6], where + "centre_pull");
        }
        // Flitters written by hand start lines of their own: each is a new individual, with
        // the next id, generation 0 and no parent, born at the step its age gives.
        Edit(w, "flitters", [&](Flitters::TWorld& c) {
            // The list is moved out of the capture, so this edit can run just once. Individuals
            // must have Population's new length before the loop writes to it.
            c.Population = std::move(population);
            c.Individuals.resize(c.Population.size());
            for (std::size_t i = 0; i < c.Population.size(); ++i) {
                c.Individuals[i] = Flitters::NumberedIndividual(c, i);
                // NextId stands still during the loop and moves once after it: with NextId 40 and
                // three flitters the ids are 40, 41 and 42, and NextId becomes 43.
                c.Individuals[i].Id = c.NextId + i;
            }
            c.NextId += c.Population.size();
        });
    }

    // Food has no spare fields and no individuals, so the edit replaces one list and the flitters
    // keep their ids. Edit's check still covers the whole world, so an item put on a flitter's
    // cell is refused.
    void SetFood(TPyWorld& w, py::handle records)
    {
        const auto rows = Rows(records, "food", FoodFieldNames);
        std::vector<Flitters::TFood> food(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const std::string where = "food[" + std::to_string(i) + "].";
            const py::tuple& r = rows[i];
            food[i].X = Int32Field(r[0], where + "x");
            food[i].Y = Int32Field(r[1], where + "y");
            food[i].Amount = Int32Field(r[2], where + "amount");
        }
        Edit(w, "food", [&](Flitters::TWorld& c) { c.Food = std::move(food); });
    }

    void Save(const TPyWorld& w, py::handle path)
    {
        // The path becomes a name before CheckIdle, since the __fspath__ of a path object is
        // Python code that may let another thread start a step.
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

    // The world is built in a unique_ptr, so a failed load leaves nothing behind. Seed stays
    // empty, and Steps goes on from the saved step.
    TPyWorld* Load(py::handle path, bool lineage)
    {
        const std::string name = PathOf(path);
        auto w = std::make_unique<TPyWorld>();
        try {
            // Other threads run while the file is read; between pieces of it the lock is taken
            // back for a moment to see whether Ctrl-C was pressed.
            py::gil_scoped_release unlocked;
            // The callback runs while this thread has given up the lock, so it takes it back for
            // the look. It leaves by a C++ exception, which unwinds through the loader, while the
            // Python error stays set for the handler below.
            Store::TSavedWorld saved = Store::LoadWorld(name, [] {
                py::gil_scoped_acquire locked;
                if (PyErr_CheckSignals() != 0)
                    throw TInterrupted {};
            });
            w->World = std::move(saved.World);
            w->Steps = saved.Step;
            if (!saved.WrittenBy.empty())
                w->WrittenBy = saved.WrittenBy;
        } catch (const TInterrupted&) {
            throw py::error_already_set();
        } catch (const Store::TWorldMemoryError& e) {
            PyErr_SetString(PyExc_MemoryError, e.what());
            throw py::error_already_set();
        } catch (const Store::TWorldFileError& e) {
            throw py::value_error(e.what());
        }
        w->KeepLineage(lineage);
        WarnIfCrowded(w->World.FieldWidth, w->World.FieldHeight, w->World.Population.size(),
            w->World.Food.size());
        return w.release();
    }

    // The phylogeny table so far: the lives that ended, then the living.
    py::object LineageTable(const TPyWorld& w)
    {
        w.CheckIdle();
        if (!w.Lineage)
            throw std::runtime_error(
                "this World keeps no lineage: make it with lineage=True (World(..., lineage=True) "
                "or World.load(path, lineage=True))");
        // The table is put together in a text of its own: w.Ended holds finished lives and can be
        // added to for good, while the rows of the living hold for this moment and must not be
        // kept in it.
        std::string text(Engine::TLineage::Header());
        text += w.Ended;
        Engine::TLineage::AppendLiving(w.World, text);
        // pandas is imported when the property is read, not when the module is bound.
        const py::object io = py::module_::import("io");
        return py::module_::import("pandas").attr("read_csv")(io.attr("StringIO")(text));
    }

    // A read-only property that waits for no step: refused while another thread steps.
    template <typename F> auto Reader(F f)
    {
        // The result is returned by value, so Python gets a copy and not a view into the world.
        return [f](const TPyWorld& w) {
            w.CheckIdle();
            return f(w);
        };
    }

    template <std::int32_t Flitters::TWorld::*Field>
    void BindParameter(py::class_<TPyWorld>& c, const char* name, const char* doc)
    {
        // The setter keeps name as a pointer for as long as the class lives, so it must be a
        // string literal or last as long as one.
        c.def_property(
            name, Reader([](const TPyWorld& w) { return w.World.*Field; }),
            [name](TPyWorld& w, py::handle value) {
                // The conversion can run Python code and let another thread in, so it comes first;
                // from CheckIdle to the assignment nothing gives up the lock.
                const std::int32_t v = Parameter(value, name);
                w.CheckIdle();
                w.World.*Field = v;
            },
            doc);
    }

} // namespace

// Steps n times in slices of about SliceWork, looking for Ctrl-C between them. A step of a
// crowded world (see Crowded) also looks for it while it draws cells for free ones; such a
// step is taken on a copy of the world kept beside it, so that one stopped part-way leaves
// the world as it was before that step.
void Step(TPyWorld& w, py::handle n)
{
    std::uint64_t left = static_cast<std::uint64_t>(
        WholeNumber(n, "n", 0, std::numeric_limits<std::int64_t>::max()));
    w.CheckIdle();
    // A world's steps stop at the largest a saved world holds, so that every world saves.
    if (left > Store::MaxSavedStep - w.Steps)
        throw py::value_error("step(" + std::to_string(left) + ") from step "
            + std::to_string(w.Steps) + " would pass the largest step, "
            + std::to_string(Store::MaxSavedStep));
    // Made before the lock is first released and destroyed on every way out, exceptions included,
    // so the world does not stay marked busy.
    const TBusyWhile busy(w);
    const std::uint64_t slots = w.World.Population.size() + w.World.Food.size();
    const bool crowded = Crowded(w.World);
    // With 100 slots a slice has 65536 / 100 = 655 steps; with 70000 the division gives 0, which
    // is raised to 1. The inner max keeps a world without slots from dividing by zero. A crowded
    // world takes one step a slice, because the copy kept below can undo no more than one.
    const std::uint64_t sliceSteps
        = crowded ? 1 : std::max<std::uint64_t>(1, SliceWork / std::max<std::uint64_t>(slots, 1));
    // One poll serves the whole call, so its 20 ms run on across steps instead of starting again
    // at each.
    TSignalPoll poll;
    Flitters::TWorld kept;
    while (left > 0) {
        const std::uint64_t slice = std::min(left, sliceSteps);
        bool stopped = false;
        {
            py::gil_scoped_release unlocked;
            // Copied anew before each crowded step. A world that is not crowded passes no poll
            // below, so its steps are not stopped inside and need no copy.
            if (crowded)
                kept = w.World;
            try {
                for (std::uint64_t i = 0; i < slice; ++i) {
                    Flitters::StepPopulation(
                        w.World, Flitters::TIndexKind::Automatic, crowded ? &poll : nullptr);
                    // Reached after a whole step: a stopped one throws first and adds no rows to
                    // the lineage.
                    w.Stepped();
                }
            } catch (const Flitters::TStopped&) {
                // This handler runs without the lock, so it restores the world in C++ and leaves
                // the raising to the line after the block, where the lock is held again.
                w.World = std::move(kept);
                stopped = true;
            }
        }
        if (stopped)
            throw py::error_already_set();
        // Counted once the slice is done, so a step that was undone is not counted and the ones
        // before it are.
        w.Steps += slice;
        left -= slice;
        // There is no look after the last slice: a call that has done all its steps returns
        // normally, and a late Ctrl-C is left to the interpreter.
        if (left > 0 && PyErr_CheckSignals() != 0)
            throw py::error_already_set();
    }
}

// A file name from a str or an os.PathLike.
std::string PathOf(py::handle path)
{
    py::object name;
    try {
        // os.fsdecode gives a str for a str, bytes or an os.PathLike. Whatever Python error it
        // raises becomes one TypeError that names the type and the value given.
        name = py::module_::import("os").attr("fsdecode")(path);
    } catch (const py::error_already_set&) {
        throw py::type_error("path takes a file name (str or os.PathLike), not "
            + std::string(py::str(py::type::handle_of(path).attr("__name__"))) + " " + Shown(path));
    }
    return name.cast<std::string>();
}

std::uint32_t ClockSeed()
{
    // The high half of the clock's count is folded into the low one before the cut to 32 bits, so
    // both have a say: a count of 0x200000005 gives 5 ^ 2 = 7.
    const auto ticks = std::chrono::system_clock::now().time_since_epoch().count();
    return static_cast<std::uint32_t>(ticks ^ (ticks >> 32));
}

void BindWorld(py::module_& m)
{
    // pybind11 must know the record types before an array of them is made. The names given here
    // are the field names Python sees, and they must match the lists Rows compares with for an
    // array to be taken back.
    PYBIND11_NUMPY_DTYPE(
        TFlitterRecord, x, y, health, age, strength, food_pull, centre_pull, id, generation);
    PYBIND11_NUMPY_DTYPE(TFoodRecord, x, y, amount);

    namespace F = Flitters;
    // Builds the documented limits from the same ranges the checks use, so the two cannot drift
    // apart.
    const auto span
        = [](F::TRange r) { return std::to_string(r.Low) + " to " + std::to_string(r.High); };
    const std::string doc = "A garden of flitters and food, set up as ``aflitters-sim`` sets up "
                            "a run.\n\nWorld(seed=None, width="
        + std::to_string(F::DefaultWidth) + ", height=" + std::to_string(F::DefaultHeight)
        + ", food_gain=" + std::to_string(F::DefaultFoodGain) + ", win_prize="
        + std::to_string(F::DefaultWinPrize) + ", lost_prize=" + std::to_string(F::DefaultLostPrize)
        + ",\n      flitters=" + std::to_string(F::DefaultFlitterCount)
        + ", food=" + std::to_string(F::DefaultFoodCount)
        + ", lineage=False, mutation=0.3, health_loss=" + std::to_string(F::DefaultHealthLoss)
        + ",\n      offspring_health=" + std::to_string(F::DefaultOffspringHealth)
        + ", food_amount=" + std::to_string(F::DefaultFoodAmount)
        + ", contest=\"symmetric\")\n\nseed is 0 to 4294967295 (None: taken from the clock, "
          "readable as ``seed``); food_gain\nis "
        + span(F::FoodGainRange) + ", win_prize and lost_prize " + span(F::PrizeRange)
        + "; flitters and food, the numbers of\nflitters and food items, are " + span(F::CountRange)
        + " each. The garden is width x height cells,\neach side " + span(F::SideRange)
        + ", with at least flitters + food + 1 cells ("
        + std::to_string(F::MinFieldCells(F::DefaultFlitterCount, F::DefaultFoodCount))
        + " by default).\nThe rules' knobs: mutation 0 to 1, health_loss "
        + span(F::HealthLossRange) + ", offspring_health\n" + span(F::OffspringHealthRange)
        + ", food_amount " + span(F::FoodAmountRange)
        + ", contest \"symmetric\" or \"lost-prize\"\n(as the runner's --mutation, "
          "--health-loss, --offspring-health, --food-amount, --contest).\n"
          "With lineage=True the world keeps its phylogeny table (see ``lineage``).\n"
          "``World(seed=s, flitters=n, food=m).step(k)`` gives the world of\n"
          "``aflitters-sim --seed s --flitters n --food m --steps k``. A garden that leaves\n"
          "fewer than 1 % of its cells free is named in a RuntimeWarning: each birth and\n"
          "regrowth then draws cells until it finds a free one, so steps may be slow. Ctrl-C\n"
          "stops a long set-up with KeyboardInterrupt.";
    py::class_<TPyWorld> c(m, "World", doc.c_str());
    // pybind11 tries constructors in the order they are defined, so this one, with the real
    // signature, must come before the catch-all below.
    c.def(py::init(&Make), py::arg("seed") = py::none(), py::arg("width") = Flitters::DefaultWidth,
        py::arg("height") = Flitters::DefaultHeight,
        py::arg("food_gain") = Flitters::DefaultFoodGain,
        py::arg("win_prize") = Flitters::DefaultWinPrize,
        py::arg("lost_prize") = Flitters::DefaultLostPrize,
        py::arg("flitters") = Flitters::DefaultFlitterCount,
        py::arg("food") = Flitters::DefaultFoodCount, py::arg("lineage") = false,
        py::arg("mutation") = Flitters::DefaultMutation,
        py::arg("health_loss") = Flitters::DefaultHealthLoss,
        py::arg("offspring_health") = Flitters::DefaultOffspringHealth,
        py::arg("food_amount") = Flitters::DefaultFoodAmount, py::arg("contest") = "symmetric",
        "Sets up a new world (see the class).");
    // Calls the overloads above do not take (a misspelt keyword, too many arguments) come
    // here, to be refused with the name that was meant rather than pybind11's list of
    // signatures.
    c.def(py::init([](const py::args& args, const py::kwargs& kwargs) -> TPyWorld* {
        // No path returns a world: CheckKeywords has the first say over the names, and if it lets
        // them pass, the number of arguments is refused. The return type is written out because
        // there is no return statement to deduce it from.
        static const std::vector<std::string> accepted { "seed", "width", "height", "food_gain",
            "win_prize", "lost_prize", "flitters", "food", "lineage", "mutation", "health_loss",
            "offspring_health", "food_amount", "contest" };
        CheckKeywords("World", kwargs, accepted);
        throw py::type_error("World() takes at most " + std::to_string(accepted.size())
            + " arguments (" + std::to_string(args.size() + kwargs.size()) + " given)");
    }),
        "(Refuses arguments that the signature above does not take.)");
    c.def("step", &Step, py::arg("n") = 1,
        "Steps the world n times (n from 0), with the interpreter's lock released. Ctrl-C\n"
        "stops it within a step with KeyboardInterrupt, the whole steps taken so far kept:\n"
        "between steps, or inside one that draws long for free cells in a crowded garden,\n"
        "which is then undone. ValueError, before any step, for steps that would pass\n"
        "9223372036854775807, the largest a saved world holds.");
    // An empty optional reaches Python as None, through the converters of pybind11/stl.h; the same
    // holds for seed.
    c.def_property_readonly("written_by", Reader([](const TPyWorld& w) { return w.WrittenBy; }),
        "For a loaded world, the program version that saved it (\"ALife Flitters 1.1\"); None\n"
        "for a new world and for a file too old to say.");
    c.def_property_readonly("seed", Reader([](const TPyWorld& w) { return w.Seed; }),
        "The seed the world's random source was set up with; None for a loaded world.");
    c.def("save", &Save, py::arg("path"),
        "Writes the world to path as a saved-world file, which aflitters-sim --load and the\n"
        "desktop program read: atomically (a temporary file beside it, synced and renamed),\n"
        "so path holds the old file until the new one is whole. Raises OSError naming the\n"
        "file when it cannot be written.");
    c.def_static("load", &Load, py::arg("path"), py::arg("lineage") = false,
        "The world saved in path (by save, aflitters-sim --save or the desktop program),\n"
        "continuing exactly as the saved one would have: its steps, parameters, garden and\n"
        "random source, and its numbers of flitters and food items, whatever they are. A\n"
        "file that is not a whole, valid saved world (or not a regular file) raises ValueError\n"
        "with the runner's message, one line naming the file and what is wrong; MemoryError\n"
        "when the world does not fit in memory. The file may be gzip-compressed. Other threads\n"
        "run during the load, and Ctrl-C ends it with KeyboardInterrupt. With lineage=True it\n"
        "keeps its phylogeny table from the load on.");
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
    // Bound without Reader, because Flitters, Food and LineageTable call CheckIdle themselves.
    c.def_property_readonly("flitters", &Flitters,
        "A copy of the flitters in index order, one record for each of the world's flitters:\n"
        "a numpy structured array with the fields x, y, health, age (int32), strength,\n"
        "food_pull, centre_pull (float64), and id, generation (uint64): the individual in the\n"
        "place, never reused in the world, and its generation (0 for the set-up's).");
    c.def_property_readonly("lineage", &LineageTable,
        "The phylogeny table as a pandas DataFrame, as ``aflitters-sim --lineage`` writes it:\n"
        "id, ancestor_list, blend_parent, origin_time, destruction_time, generation,\n"
        "strength, food_pull, centre_pull, age, meals, children; a row for each life that\n"
        "ended, in the order they ended, then the living in index order (destruction_time\n"
        "NaN). Only for a World made with lineage=True.");
    c.def("set_flitters", &SetFlitters, py::arg("records"),
        "Replaces the flitters with records: a numpy structured array with the fields of\n"
        "``flitters`` (as it returns, edited) or a sequence of records, tuples (x, y, health,\n"
        "age, strength, food_pull, centre_pull) or dicts; the fields id and generation that\n"
        "``flitters`` gives may be there and are not read. Their number may differ from the\n"
        "world's; each flitter written is a new individual (the next id, generation 0, no\n"
        "parent). They are checked as a saved world's loader checks a file: whole numbers of\n"
        "32 bits, finite traits that are not negative, 1 to 1000000 of them, each on a cell of\n"
        "its own inside the garden (apart from the food too), with a cell to spare. The first\n"
        "fault raises TypeError or ValueError naming the record, and the world is left as it\n"
        "was. The edited world steps, saves and loads like any other.");
    c.def("set_food", &SetFood, py::arg("records"),
        "Replaces the food items with records (fields x, y, amount), checked as set_flitters\n"
        "checks its records; the world is left as it was on the first fault.");
    c.def_property_readonly("food", &Food,
        "A copy of the food items in index order, one record for each of the world's items:\n"
        "a numpy structured array with the fields x, y, amount (int32).");
    // The field is a template argument, so each property gets its own getter and setter. The name
    // must be one that Parameter knows, as it picks the range by it.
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
            + ": what a contest's loser's health changes by under contest \"lost-prize\"; a new "
              "value takes effect from the next step.")
            .c_str());
    // Mutation is a double, so it cannot go through BindParameter or knob, which take 32-bit
    // whole-number fields.
    c.def_property(
        "mutation", Reader([](const TPyWorld& w) { return w.World.Mutation; }),
        [](TPyWorld& w, py::handle value) {
            const double v
                = RealNumber(value, "mutation", F::MutationRange.Low, F::MutationRange.High);
            w.CheckIdle();
            w.World.Mutation = v;
        },
        "Scale of an offspring's variation, 0 to 1 (0.3 by default).");
    // Does for the rules' knobs what BindParameter does for the prizes, but takes the field and
    // its range as plain arguments. c and span can be captured by reference, as knob is called
    // within this function alone.
    const auto knob = [&c, &span](const char* name, std::int32_t Flitters::TWorld::*field,
                          F::TRange range, const std::string& what) {
        c.def_property(
            name, Reader([field](const TPyWorld& w) { return w.World.*field; }),
            [=](TPyWorld& w, py::handle value) {
                // name, range and field are copies in this setter, because it outlives the call
                // that made it.
                const auto v
                    = static_cast<std::int32_t>(WholeNumber(value, name, range.Low, range.High));
                w.CheckIdle();
                w.World.*field = v;
            },
            (what + ", " + span(range) + "; a new value takes effect from the next step.").c_str());
    };
    knob("health_loss", &Flitters::TWorld::HealthLoss, F::HealthLossRange,
        "Health a flitter loses at each step of ageing");
    knob("offspring_health", &Flitters::TWorld::OffspringHealth, F::OffspringHealthRange,
        "Health an offspring is born with");
    knob("food_amount", &Flitters::TWorld::FoodAmount, F::FoodAmountRange,
        "Amount a food item is placed with when it grows again");
    c.def_property(
        "contest",
        Reader([](const TPyWorld& w) {
            return std::string(Flitters::ContestRuleName(w.World.ContestRule));
        }),
        [](TPyWorld& w, py::handle value) {
            const Flitters::TContestRule rule = ContestRuleArg(value, "contest");
            w.CheckIdle();
            w.World.ContestRule = rule;
        },
        "The contest rule: \"symmetric\" (the loser loses the win prize) or \"lost-prize\" (its\n"
        "health changes by the lost prize).");
    c.def("__repr__", [](const TPyWorld& w) {
        const auto& world = w.World;
        return "<aflitters.World seed=" + (w.Seed ? std::to_string(*w.Seed) : "None") + " garden "
            + std::to_string(world.FieldWidth) + "x" + std::to_string(world.FieldHeight)
            + " flitters=" + std::to_string(world.Population.size()) + " food="
            + std::to_string(world.Food.size()) + " food_gain=" + std::to_string(world.FoodGain)
            + " win_prize=" + std::to_string(world.WinPrize) + " lost_prize="
            + std::to_string(world.LostPrize) + " steps=" + std::to_string(w.Steps) + ">";
    });
    BindImage(c);
}

} // namespace PyFlitters
