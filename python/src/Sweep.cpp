/*
 * Runs parameter sweeps for Python on a C++ thread and hands their CSV text, notices and progress
 * to Python while they go on. Config turns the Python arguments into one checked run
 * configuration, shared by sweep, check_sweep and provenance, so that the three refuse bad values
 * alike. Sweep starts the engine on its own thread; the calling thread waits on THandOver without
 * the interpreter's lock, then takes the lock back to look for signals and pass things on.
 * THandOver and TPythonPoll carry what crosses between the two while both run, each under its own
 * mutex. The engine thread refers to Sweep's locals, so it is joined before they go.
 */
#include "Sweep.h"

#include "Args.h"
#include "Columns.h"
#include "Flitters.h"
#include "Plan.h"
#include "Provenance.h"
#include "RowSink.h"
#include "RunConfig.h"
#include "Scheduler.h"
#include "World.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <pybind11/stl.h>

namespace py = pybind11;

namespace PyFlitters {

namespace {

    // The engine threads a sweep may have.
    constexpr std::uint64_t MostJobs = 1024;

    // How often the waiting thread looks for Ctrl-C and passes progress and rows on.
    constexpr auto WaitSlice = std::chrono::milliseconds(50);

    // The stop and progress poll of one sweep: stop is set by the waiting thread on Ctrl-C;
    // progress is kept for it to pass on.
    class TPythonPoll final : public Engine::TPoll {
    public:
        // Relaxed order is enough: the flag carries no other data with it, and the sweep's results
        // are read after the thread is joined, which orders them.
        bool StopRequested() override { return Stop.load(std::memory_order_relaxed); }
        void Progress(const Engine::TProgress& progress) override
        {
            // Each report replaces the one before, so a slow callback sees the newest figures
            // instead of a growing queue: three reports between two calls of Take give one.
            std::lock_guard lock(Mutex);
            Latest = progress;
            Fresh = true;
        }
        void Notice(const std::string& message) override
        {
            // Notices are queued, unlike progress, because each has its own text to pass on.
            std::lock_guard lock(Mutex);
            Notices.push_back(message);
        }
        // The progress reported since the last call, if any.
        std::optional<Engine::TProgress> Take()
        {
            std::lock_guard lock(Mutex);
            // Without this flag the same report would be told again at each wake, and a blank one
            // before the engine's first.
            if (!Fresh)
                return std::nullopt;
            Fresh = false;
            return Latest;
        }
        // Passes the notices since the last call on as RuntimeWarnings; needs the lock.
        void Warn()
        {
            // The list is swapped out under the mutex and warned about once the mutex is free: a
            // warning can run Python code, and an engine thread calling Progress or Notice would
            // have to wait for it.
            std::vector<std::string> notices;
            {
                std::lock_guard lock(Mutex);
                notices.swap(Notices);
            }
            // PyErr_WarnEx returns non-zero when the warning filters turn the warning into an
            // exception. That exception then leaves Sweep, and the notices after it in this list
            // are dropped.
            for (const std::string& notice : notices)
                if (PyErr_WarnEx(PyExc_RuntimeWarning, notice.c_str(), 1) != 0)
                    throw py::error_already_set();
        }

        std::atomic<bool> Stop { false };

    private:
        // Guards Latest, Fresh and Notices; Stop is atomic and read without it.
        std::mutex Mutex;
        Engine::TProgress Latest;
        bool Fresh = false;
        std::vector<std::string> Notices;
    };

    // What the sweep's thread and the waiting thread share: the rows written since the waiting
    // thread last took them, so that Python reads them while the sweep goes on, and whether the
    // sweep has ended. The waiting thread wakes for either, or after a slice of time.
    class THandOver final : public Engine::TRowSink {
    public:
        // Rows are taken once this many bytes wait, so that they are read in few pieces.
        static constexpr std::size_t PieceBytes = std::size_t { 1 } << 18;

        void Write(std::string_view rows) override
        {
            // Below PieceBytes (262144 bytes) the text just gathers and nobody is woken; the
            // waiting thread finds it at the end of its slice, or after the sweep.
            std::lock_guard lock(Mutex);
            Pending += rows;
            if (Pending.size() >= PieceBytes)
                Wake.notify_all();
        }
        void Finish()
        {
            // The engine thread calls this last, whether the sweep succeeded or threw; without it
            // the waiting thread would loop for ever.
            std::lock_guard lock(Mutex);
            Done = true;
            Wake.notify_all();
        }
        // Waits up to the slice for the end or a piece of rows; true once the sweep has ended.
        bool Wait(std::chrono::milliseconds slice)
        {
            std::unique_lock lock(Mutex);
            // The condition is tested under the mutex before the first sleep, so a Finish or a
            // full piece that came before this call is not missed. A full piece and a timeout both
            // make the function return false.
            Wake.wait_for(lock, slice, [&] { return Done || Pending.size() >= PieceBytes; });
            return Done;
        }
        std::string Take()
        {
            std::lock_guard lock(Mutex);
            // Swapping leaves Pending empty and holds the mutex for a moment, not for a copy of
            // the text.
            std::string rows;
            rows.swap(Pending);
            return rows;
        }

    private:
        std::mutex Mutex;
        std::condition_variable Wake;
        std::string Pending;
        bool Done = false;
    };

    // A whole number from low to high, for unsigned fields. WholeNumber works in signed 64 bits,
    // so high must not pass the largest std::int64_t, or the cast would turn it negative.
    std::uint64_t Count(py::handle value, const char* name, std::uint64_t low, std::uint64_t high)
    {
        return static_cast<std::uint64_t>(WholeNumber(
            value, name, static_cast<std::int64_t>(low), static_cast<std::int64_t>(high)));
    }

    Engine::TShard Shard(py::handle value)
    {
        const std::string accepts = "shard takes None or a pair (index, count) of whole numbers "
                                    "with 0 <= index < count <= "
            + std::to_string(Engine::MaxRuns);
        if (value.is_none())
            return {};
        // Text and bytes pass PySequence_Check too, so they are refused by type; otherwise the
        // two-character text "12" would get as far as the check of the pair's length.
        if (ArrayDimensions(value) > 1 || PyUnicode_Check(value.ptr()) || PyBytes_Check(value.ptr())
            || PyByteArray_Check(value.ptr()) || ArrayDimensions(value) == 0
            || !PySequence_Check(value.ptr()))
            throw py::type_error(accepts + ", not " + KindOf(value) + " " + Shown(value));
        const py::sequence pair = py::reinterpret_borrow<py::sequence>(value);
        if (pair.size() != 2)
            throw py::value_error(accepts + ", not " + Shown(value));
        Engine::TShard shard;
        // The ranges alone let (2, 2) through; the comparison below refuses it, as the index
        // counts from 0 and the last shard of two is (1, 2).
        shard.Count = Count(pair[1], "shard count", 1, Engine::MaxRuns);
        shard.Index = Count(pair[0], "shard index", 0, Engine::MaxRuns - 1);
        if (shard.Index >= shard.Count)
            throw py::value_error(accepts + ", not " + Shown(value));
        return shard;
    }

    // Chosen columns: None (the report's own), a comma list or a sequence of names.
    std::vector<std::string> Columns(py::handle value)
    {
        const std::string accepts
            = "columns takes None, a comma list of column names or a sequence of them";
        std::vector<std::string> names;
        if (value.is_none())
            return names;
        // Text is tested first, as a Python str is a sequence too and would be taken apart into
        // single letters further down.
        if (PyUnicode_Check(value.ptr())) {
            const std::string text = value.cast<std::string>();
            // find gives npos after the last comma, and min turns that into the text's end. For
            // "a,b", comma 1 gives "a" and from becomes 2; then comma 3, the text's length, gives
            // "b" and ends the loop. Two commas in a row give an empty name, which is left to the
            // check at the end.
            for (std::size_t from = 0;;) {
                const std::size_t comma = std::min(text.find(',', from), text.size());
                names.push_back(text.substr(from, comma - from));
                if (comma == text.size())
                    break;
                from = comma + 1;
            }
            // The loop has put one empty name in the list for an empty text; clearing it makes
            // such a text mean the same as None.
            if (text.empty())
                names.clear();
        } else if (PySequence_Check(value.ptr()) && !PyBytes_Check(value.ptr())
            && !PyByteArray_Check(value.ptr()) && ArrayDimensions(value) < 2
            && ArrayDimensions(value) != 0) {
            for (const py::object item : py::reinterpret_borrow<py::sequence>(value)) {
                if (!PyUnicode_Check(item.ptr()))
                    throw py::type_error(accepts + "; " + Shown(item) + " is not a name");
                names.push_back(item.cast<std::string>());
            }
        } else {
            throw py::type_error(accepts + ", not " + KindOf(value) + " " + Shown(value));
        }
        if (const std::string fault = Engine::ColumnListFault(names); !fault.empty())
            throw py::value_error(
                "columns " + fault + "; the columns are " + Engine::AcceptedColumns());
        return names;
    }

    // The sweep the arguments describe, every one checked; the base seed is the clock's when
    // seed is None.
    Engine::TRunConfig Config(py::handle seed, py::handle steps, py::handle foodGain,
        py::handle winPrize, py::handle lostPrize, py::handle runs, const std::string& report,
        py::handle columns, py::handle every, py::handle width, py::handle height,
        py::handle flitters, py::handle food, py::handle shard, const py::dict& knobs,
        py::handle lineage, bool living)
    {
        constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        Engine::TRunConfig config;
        // A seed of None stays unresolved until the end, because the shard check needs to know
        // whether one was given.
        if (!seed.is_none())
            config.Seed = static_cast<std::uint32_t>(
                Count(seed, "seed", 0, std::numeric_limits<std::uint32_t>::max()));
        config.Steps = Count(steps, "steps", 0, most);
        config.FlitterCounts = WholeNumbers(flitters, "flitters", Flitters::CountRange);
        config.FoodCounts = WholeNumbers(food, "food", Flitters::CountRange);
        config.FoodGains = WholeNumbers(foodGain, "food_gain", Flitters::FoodGainRange);
        config.WinPrizes = WholeNumbers(winPrize, "win_prize", Flitters::PrizeRange);
        config.LostPrizes = WholeNumbers(lostPrize, "lost_prize", Flitters::PrizeRange);
        ReadKnobs(knobs, config);
        // living has a say only with a lineage file; without one LineageOf keeps its default.
        if (!lineage.is_none()) {
            config.LineagePath = lineage.cast<std::string>();
            config.LineageOf = living ? Engine::TLineageOf::Living : Engine::TLineageOf::All;
        }
        config.Runs = Count(runs, "runs", 1, Engine::MaxRuns);
        config.Report = report == "summary" ? Engine::TReport::Summary
            : report == "agents"            ? Engine::TReport::Agents
                                            : Engine::TReport::Rows;
        config.Every = Count(every, "every", 1, most);
        if (config.Report == Engine::TReport::Summary && config.Every != 1)
            throw py::value_error("every does not apply to summary, which takes every step");
        config.Columns = Columns(columns);
        if (config.Report == Engine::TReport::Agents && !config.Columns.empty())
            throw py::value_error("columns does not apply to agents, whose columns are fixed");
        config.Width = static_cast<std::int32_t>(
            Count(width, "width", Flitters::SideRange.Low, Flitters::SideRange.High));
        config.Height = static_cast<std::int32_t>(
            Count(height, "height", Flitters::SideRange.Low, Flitters::SideRange.High));
        // CheckGarden's last argument says whether the caller chose other counts than the usual
        // ones, which is found by comparing with an untouched configuration.
        const Engine::TRunConfig defaults;
        CheckGarden(config.Width, config.Height, config.MostFlitters(), config.MostFood(),
            config.FlitterCounts != defaults.FlitterCounts
                || config.FoodCounts != defaults.FoodCounts);
        // runs by itself is within MaxRuns by now, but the lists of values multiply it, so the
        // size of the whole sweep is checked as well.
        if (config.TotalRuns() > Engine::MaxRuns)
            throw py::value_error(std::string(config.CountsKeyed() ? "flitters, food, " : "")
                + "food_gain, win_prize, lost_prize and runs give a sweep of more than "
                + std::to_string(Engine::MaxRuns) + " runs; it may have at most that many");
        config.Shard = Shard(shard);
        // A shard count of 1 is the whole sweep and needs no seed.
        if (config.Shard.Count > 1 && seed.is_none())
            throw py::value_error("shard needs a seed, so that every shard has the same seeds");
        if (seed.is_none())
            config.Seed = ClockSeed();
        return config;
    }

    // Runs the sweep on the engine's threads and waits for it with the lock released, handing
    // its CSV output, whole rows in order, to the rows callable as it comes (the header first),
    // and returns its base seed. Ctrl-C stops the workers and raises KeyboardInterrupt; the
    // progress callable, if any, is called with (runs written, runs, steps, steps per run,
    // seconds) at most four times a second and once at the end.
    double EpochSeconds(std::chrono::system_clock::time_point time)
    {
        // Near 1.7e9 seconds neighbouring doubles are 2^-22 s, about a quarter of a microsecond,
        // apart, which limits how exactly a time survives the way to Python and back.
        return std::chrono::duration<double>(time.time_since_epoch()).count();
    }

    std::chrono::system_clock::time_point FromEpochSeconds(double seconds)
    {
        return std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::duration<double>(seconds)));
    }

    // Everything that can refuse the arguments comes before the thread starts, so a refusal needs
    // no clean-up. Once it runs, an exception from a Python call in the loop must first stop and
    // join the thread; after the join below, exceptions can leave freely.
    py::tuple Sweep(py::handle seed, py::handle steps, py::handle foodGain, py::handle winPrize,
        py::handle lostPrize, py::handle runs, const std::string& report, py::handle columns,
        py::handle every, py::handle width, py::handle height, py::handle flitters, py::handle food,
        py::handle jobs, py::handle shard, py::handle rows, py::handle progress, const py::dict& knobs,
        py::handle lineage, bool living)
    {
        const auto started = std::chrono::system_clock::now();
        const Engine::TRunConfig config = Config(seed, steps, foodGain, winPrize, lostPrize, runs,
            report, columns, every, width, height, flitters, food, shard, knobs, lineage, living);
        Engine::TSchedule schedule;
        // 0 stands for no number asked for; a caller's own number starts at 1, so the two cannot
        // be mixed up. The returned tuple puts the core count in its place.
        schedule.Jobs
            = jobs.is_none() ? 0 : static_cast<unsigned>(Count(jobs, "jobs", 1, MostJobs));
        if (!progress.is_none() && !PyCallable_Check(progress.ptr()))
            throw py::type_error("progress takes None or a callable, not " + Shown(progress));
        if (!PyCallable_Check(rows.ptr()))
            throw py::type_error("rows takes a callable, not " + Shown(rows));

        THandOver sink;
        TPythonPoll poll;
        Engine::TSweepResult result;
        std::exception_ptr failure;
        // An exception that left the thread's function would end the process, so it is kept and
        // thrown again on the calling thread. result and failure need no mutex, as they are read
        // after the join.
        std::thread sweep([&] {
            try {
                result = Engine::RunSweep(config, sink, poll, schedule);
            } catch (...) {
                failure = std::current_exception();
            }
            sink.Finish();
        });
        // Ends the sweep before any exception leaves: its threads use the locals above.
        const auto stopAndJoin = [&] {
            // The order matters: a join before Stop is set would wait for the whole sweep. The
            // lock is released meanwhile so that other Python threads run while the workers
            // finish.
            poll.Stop = true;
            py::gil_scoped_release unlocked;
            sweep.join();
        };
        const auto tell = [&](const Engine::TProgress& p) {
            progress(p.RunsWritten, p.Runs, p.Steps, p.StepsPerRun, p.Seconds);
        };
        for (;;) {
            bool ended = false;
            {
                // This block ends before ended is looked at, so the lock is held again for the
                // Python calls below.
                py::gil_scoped_release unlocked;
                ended = sink.Wait(WaitSlice);
            }
            if (ended)
                break;
            // The error that PyErr_CheckSignals sets belongs to this thread's state and outlives
            // the release of the lock in stopAndJoin, so error_already_set still finds it.
            if (PyErr_CheckSignals() != 0) {
                stopAndJoin();
                throw py::error_already_set();
            }
            // Warn, rows and progress run Python code that may raise. Leaving with the thread
            // unjoined would end the process, as the destructor of a joinable std::thread calls
            // std::terminate.
            try {
                poll.Warn();
                if (std::string text = sink.Take(); !text.empty())
                    rows(py::bytes(text));
                if (const auto p = poll.Take(); p && !progress.is_none())
                    tell(*p);
            } catch (...) {
                stopAndJoin();
                throw;
            }
        }
        // The thread has called Finish, its last step, so this join is short and the lock is kept.
        sweep.join();
        if (failure)
            std::rethrow_exception(failure);
        poll.Warn();
        if (result.Status != Engine::TSweepResult::Done)
            throw std::runtime_error("the sweep failed: " + result.Error);
        // What was written after the last Take: a sweep that ends in its first slice with less
        // than a full piece hands over all its rows here. They go out before the final progress
        // call.
        if (std::string text = sink.Take(); !text.empty())
            rows(py::bytes(text));
        if (!progress.is_none()) {
            Engine::TProgress last;
            // The last call is computed from the plan and not taken from the poll, so it comes
            // even if no report did: 4 runs of 1000 steps give 4000 steps.
            last.Runs = last.RunsWritten = Engine::TPlan(config).Count();
            last.StepsPerRun = config.Steps;
            last.Steps = last.Runs * config.Steps;
            tell(last);
        }
        return py::make_tuple(config.Seed, EpochSeconds(started),
            EpochSeconds(std::chrono::system_clock::now()),
            schedule.Jobs ? schedule.Jobs : Engine::AvailableCores());
    }

} // namespace

void BindSweep(py::module_& m)
{
    m.attr("MOST_JOBS") = MostJobs;
    m.attr("MOST_RUNS") = Engine::MaxRuns;
    m.def(
        "whole_number",
        [](py::handle value, const std::string& name, std::int64_t low, std::int64_t high) {
            return WholeNumber(value, name, low, high);
        },
        py::arg("value"), py::arg("name"), py::arg("low"), py::arg("high"),
        "value as an int when it is a whole number from low to high (an int, a numpy integer,\n"
        "anything with __index__ but a bool); else TypeError or ValueError naming name.");
    m.def(
        "check_sweep",
        [](py::handle seed, py::handle steps, py::handle foodGain, py::handle winPrize,
            py::handle lostPrize, py::handle runs, const std::string& report, py::handle columns,
            py::handle every, py::handle width, py::handle height, py::handle flitters,
            py::handle food, const py::dict& knobs) {
            // Shard and lineage are not arguments here, so None is passed for them; jobs, rows and
            // progress are not checked either.
            const auto config = Config(seed, steps, foodGain, winPrize, lostPrize, runs, report,
                columns, every, width, height, flitters, food, py::none(), knobs, py::none(),
                false);
            WarnIfCrowded(config.Width, config.Height,
                static_cast<std::uint64_t>(config.MostFlitters()),
                static_cast<std::uint64_t>(config.MostFood()));
            // With seed None this is a clock seed already drawn. A caller that wants it for the
            // run has to pass it to sweep, as None there would ask the clock again.
            return py::make_tuple(config.TotalRuns(), config.Seed);
        },
        py::arg("seed"), py::arg("steps"), py::arg("food_gain"), py::arg("win_prize"),
        py::arg("lost_prize"), py::arg("runs"), py::arg("report"), py::arg("columns"),
        py::arg("every"), py::arg("width"), py::arg("height"), py::arg("flitters"), py::arg("food"),
        py::arg("knobs") = py::dict(),
        "Checks a sweep's arguments as sweep does, running nothing; returns (the number of its\n"
        "runs, its base seed: the clock's when seed is None).");
    m.def(
        "provenance",
        [](std::uint32_t seed, py::handle steps, py::handle foodGain, py::handle winPrize,
            py::handle lostPrize, py::handle runs, const std::string& report, py::handle columns,
            py::handle every, py::handle width, py::handle height, py::handle flitters,
            py::handle food, py::handle shard, const std::string& program,
            const std::vector<std::string>& commandLine, bool seedFromClock, unsigned jobs,
            double started, double ended, const py::dict& knobs) {
            // The seed goes in as a Python int, so Config does not ask the clock; seedFromClock
            // tells separately whether it came from there.
            const auto config = Config(py::int_(seed), steps, foodGain, winPrize, lostPrize, runs,
                report, columns, every, width, height, flitters, food, shard, knobs, py::none(),
                false);
            Engine::TProvenance provenance;
            provenance.Program = program;
            provenance.CommandLine = commandLine;
            provenance.SeedFromClock = seedFromClock;
            provenance.Jobs = jobs;
            provenance.Started = FromEpochSeconds(started);
            provenance.Ended = FromEpochSeconds(ended);
            return Engine::ProvenanceText(config, provenance);
        },
        py::arg("seed"), py::arg("steps"), py::arg("food_gain"), py::arg("win_prize"),
        py::arg("lost_prize"), py::arg("runs"), py::arg("report"), py::arg("columns"),
        py::arg("every"), py::arg("width"), py::arg("height"), py::arg("flitters"), py::arg("food"),
        py::arg("shard"), py::arg("program"), py::arg("command_line"), py::arg("seed_from_clock"),
        py::arg("jobs"), py::arg("started"), py::arg("ended"), py::arg("knobs") = py::dict(),
        "The record of how a sweep with these arguments (its base seed resolved) was made, as\n"
        "aflitters-sim --metadata writes it: one JSON document. jobs 0: not one machine's.");
    m.def("sweep", &Sweep, py::arg("seed"), py::arg("steps"), py::arg("food_gain"),
        py::arg("win_prize"), py::arg("lost_prize"), py::arg("runs"), py::arg("report"),
        py::arg("columns"), py::arg("every"), py::arg("width"), py::arg("height"),
        py::arg("flitters"), py::arg("food"), py::arg("jobs"), py::arg("shard"), py::arg("rows"),
        py::arg("progress"), py::arg("knobs") = py::dict(), py::arg("lineage") = py::none(),
        py::arg("living") = false,
        "Runs a sweep on the engine, handing its CSV output (bytes, whole rows in order, the\n"
        "header first) to rows as it comes, and returns (its base seed, its start and end in\n"
        "seconds since the epoch, the worker threads asked for); the arguments as\n"
        "aflitters.sweep takes them, report \"rows\", \"summary\" or \"agents\", progress a\n"
        "callable or None, knobs a dict of the rules' knobs (mutation, health_loss,\n"
        "offspring_health, food_amount, contest), lineage None or the file each run's\n"
        "phylogeny table is written to (of the living and their ancestors when living).");
}

} // namespace PyFlitters
