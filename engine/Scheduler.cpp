#include "Scheduler.h"

#include "LineageFile.h"
#include "Plan.h"
#include "RunRows.h"
#include "WorldFile.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <sched.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Engine {

namespace {

    using TClock = std::chrono::steady_clock;

    // A worker asks the poll before the first step of a run and then every this many steps.
    constexpr std::uint64_t PollSteps = 64;

    std::size_t MemoryBound(const TSchedule& schedule)
    {
        return schedule.MemoryBytes ? schedule.MemoryBytes : DefaultMemoryBound();
    }

    // Runs that may be taken ahead of the one being written, by this many workers.
    std::uint64_t WindowOf(const TSchedule& schedule, unsigned jobs)
    {
        return std::max<std::uint64_t>(schedule.WindowPerJob, 1) * std::max(jobs, 1u);
    }

    // Bytes each run of a window may hold: as set, or 256 MiB shared by the window, within
    // 64 KiB to 16 MiB a run.
    std::size_t RunBytesOf(const TSchedule& schedule, std::uint64_t window)
    {
        return schedule.RunBytes ? schedule.RunBytes
                                 : std::clamp<std::size_t>((std::size_t { 256 } << 20) / window,
                                     std::size_t { 64 } << 10, std::size_t { 16 } << 20);
    }

    // The rows a sweep of this many workers may hold: a window of runs ahead of the writer, and
    // a chunk being filled by each worker.
    std::size_t RowBytes(const TSchedule& schedule, unsigned jobs)
    {
        const std::uint64_t window = WindowOf(schedule, jobs);
        return RunBytesOf(schedule, window) * window
            + jobs * (schedule.ChunkBytes + schedule.ChunkBytes / 4);
    }

    // What one worker holds beside the shared window of rows: its world, what its run keeps
    // beside its rows, and the reports that can be on their way at once. A report is appended
    // to the buffer being filled (which may grow by copying, twice its size for a moment), and
    // each run of the worker's share of the window may hold one report beyond its byte limit.
    // A report handed on in pieces counts as a piece and a block of rows.
    std::size_t WorkerBytes(const TRunConfig& config, const TSchedule& schedule)
    {
        const std::size_t world
            = Flitters::WorldBytes(static_cast<std::size_t>(config.MostFlitters()),
                static_cast<std::size_t>(config.MostFood()), config.Width, config.Height);
        const std::uint64_t window = WindowOf(schedule, 1);
        return world + TRunRows::KeptBytes(config)
            + (2 + window)
            * TRunRows::ReportBytes(config, std::max<std::size_t>(schedule.ChunkBytes, 1));
    }

    class TSweep {
    public:
        TSweep(const TRunConfig& config, const TPlan& plan, TRowSink& sink, TPoll& poll,
            const TSchedule& schedule)
            : Config(config), Plan(plan), Asked(schedule.Jobs ? schedule.Jobs : AvailableCores()),
              Jobs(static_cast<unsigned>(
                  std::min<std::uint64_t>(WorkersWithinMemory(config, schedule), plan.Count()))),
              Memory(MemoryBound(schedule)), WorkerMemory(WorkerBytes(config, schedule)),
              Sink(sink), Poll(poll),
              Window(WindowOf(schedule, Jobs)), RunBytes(RunBytesOf(schedule, Window)),
              ChunkBytes(std::max<std::size_t>(schedule.ChunkBytes, 1)),
              Slots(static_cast<std::size_t>(
                  std::min(Window, std::max<std::uint64_t>(plan.Count(), 1)))),
              Counters(std::max(Jobs, 1u))
        {
        }

        TSweepResult Run();

    private:
        struct TSlot {
            std::vector<std::string> Chunks;
            std::size_t Bytes = 0;
            bool Done = false;
        };
        // One per worker, on its own cache line: only its worker writes it.
        struct alignas(64) TCounter {
            std::atomic<std::uint64_t> Steps { 0 };
        };

        TSlot& SlotOf(std::uint64_t k) { return Slots[k % Slots.size()]; }
        void Work(unsigned worker);
        bool Emit(std::uint64_t k, std::string& rows, std::atomic<std::uint64_t>& steps);
        bool EmitRun(std::uint64_t k, std::string& rows, std::atomic<std::uint64_t>& steps);
        bool Hand(std::uint64_t k, std::string& rows, bool done);
        void Halt(std::string error);
        void Note(std::string notice);
        void OutOfMemory(const std::string& what) noexcept;
        void WriteInOrder();
        bool WriteBatch(const std::vector<std::string>& batch);
        void ReportProgress();

        const TRunConfig& Config;
        const TPlan& Plan;
        const unsigned Asked; // workers asked for
        const unsigned Jobs; // workers to start: as many as fit the memory bound and the runs
        const std::size_t Memory;
        const std::size_t WorkerMemory; // a worker's world and the reports it may hold
        TRowSink& Sink;
        TPoll& Poll;
        const std::uint64_t Window;
        const std::size_t RunBytes;
        const std::size_t ChunkBytes;

        std::mutex Mutex;
        std::condition_variable WorkerWake, WriterWake;
        std::uint64_t Next = 0; // the next run a worker takes
        std::uint64_t Head = 0; // the run being written
        std::vector<TSlot> Slots; // rows of the runs from Head on, by run modulo their count
        std::vector<std::string> Spare; // emptied row buffers for the workers to fill again
        std::atomic<bool> Abort { false }; // set under Mutex
        std::string Error;
        std::string SaveError; // the first run's world that could not be saved at its end
        std::vector<std::string> Notes; // notices from the workers, for the writer to pass on

        std::vector<TCounter> Counters;
        TClock::time_point Started = TClock::now();
        TClock::time_point Reported {};
    };

    void TSweep::Work(unsigned worker)
    {
        std::string rows;
        std::uint64_t k = 0;
        try {
            for (;;) {
                {
                    std::unique_lock lock(Mutex);
                    WorkerWake.wait(lock,
                        [&] { return Abort || Next >= Plan.Count() || Next < Head + Window; });
                    if (Abort || Next >= Plan.Count())
                        return;
                    k = Next++;
                }
                if (!Emit(k, rows, Counters[worker].Steps))
                    return;
            }
        } catch (const std::bad_alloc&) {
            OutOfMemory("the rows of run " + std::to_string(Plan[k].Number));
        } catch (const std::exception& e) {
            Halt(e.what());
        }
    }

    void TSweep::OutOfMemory(const std::string& what) noexcept
    {
        try {
            Halt("out of memory for " + what);
        } catch (...) {
            Halt("out of memory"); // short enough to need no allocation
        }
    }

    // Asked by a world's set-up or step while it draws cells for free ones, which in a crowded
    // garden can take long: a stop then reaches the worker within the step.
    class TWorkerStop final : public Flitters::TStopPoll {
    public:
        TWorkerStop(const std::atomic<bool>& abort, TPoll& poll) : Abort(abort), Poll(poll) { }
        bool StopRequested() override
        {
            return Abort.load(std::memory_order_relaxed) || Poll.StopRequested();
        }

    private:
        const std::atomic<bool>& Abort;
        TPoll& Poll;
    };

    bool TSweep::Emit(std::uint64_t k, std::string& rows, std::atomic<std::uint64_t>& steps)
    {
        try {
            return EmitRun(k, rows, steps);
        } catch (const Flitters::TStopped&) {
            return false;
        }
    }

    bool TSweep::EmitRun(std::uint64_t k, std::string& rows, std::atomic<std::uint64_t>& steps)
    {
        const TRun run = Plan[k];
        TWorkerStop stop(Abort, Poll);
        std::optional<Flitters::TWorld> made;
        try {
            made.emplace(MakeWorld(Config, run, &stop));
        } catch (const std::bad_alloc&) {
            OutOfMemory("the world of run " + std::to_string(run.Number));
            return false;
        }
        Flitters::TWorld& world = *made;
        // A long report (a row a flitter) goes to the writer a chunk at a time as it is written.
        TRunRows report(Config, Plan, run, TRowPieces(ChunkBytes, [&](std::string& piece) {
            if (!Hand(k, piece, false))
                throw Flitters::TStopped();
        }));
        std::uint64_t counted = steps.load(std::memory_order_relaxed);
        const std::uint64_t origin = StartStep(Config);
        const std::string savePath
            = Config.SavePath.empty() ? std::string() : SavePathOf(Config, run.Number);
        std::optional<TLineageFile> lineage;
        if (!Config.LineagePath.empty()) {
            lineage.emplace(LineagePathOf(Config, run.Number), Config.LineageOf);
            lineage->Start(world);
        }
        const std::unique_ptr<TRunWatch> watch = Config.Watch ? Config.Watch->Make(run.Number) : nullptr;
        if (watch)
            watch->Start(world, origin);
        report.Start(world, rows);
        bool checkpointFailing = false;
        for (std::uint64_t done = 1; done <= Config.Steps; ++done) {
            // The poll is asked every PollSteps steps; a stop seen by the writer reaches every
            // worker at once through Abort.
            if (Abort.load(std::memory_order_relaxed)
                || (done % PollSteps == 1 && Poll.StopRequested()))
                return false;
            Flitters::StepPopulation(world, Flitters::TIndexKind::Automatic, &stop);
            steps.store(++counted, std::memory_order_relaxed);
            report.Stepped(world, origin + done, rows);
            if (watch)
                watch->Stepped(world, origin + done);
            if (lineage)
                lineage->Stepped(world);
            // A checkpoint: a run stopped from outside leaves its last whole world. One that
            // fails (a full disk) leaves the last good one; the run goes on, and the failure is
            // told once until a checkpoint is saved again.
            if (Config.SaveEvery && done % Config.SaveEvery == 0 && done < Config.Steps) {
                try {
                    Store::SaveWorld(savePath, world, origin + done);
                    checkpointFailing = false;
                } catch (const Store::TWorldFileError& e) {
                    if (!checkpointFailing)
                        Note(std::string(e.what()) + " (the checkpoint at step "
                            + std::to_string(origin + done)
                            + "); the run goes on, and its last checkpoint is kept");
                    checkpointFailing = true;
                }
            }
            if (rows.size() >= ChunkBytes && !Hand(k, rows, false))
                return false;
        }
        if (watch)
            watch->Finish(world, origin + Config.Steps);
        report.Finish(world, rows);
        // The rows first: a world that cannot be saved does not cost the run its rows.
        if (!Hand(k, rows, true))
            return false;
        if (lineage)
            lineage->Finish(world);
        if (!savePath.empty()) {
            try {
                Store::SaveWorld(savePath, world, origin + Config.Steps);
            } catch (const Store::TWorldFileError& e) {
                std::lock_guard lock(Mutex);
                if (SaveError.empty())
                    SaveError = e.what();
            }
        }
        return true;
    }

    // Gives the writer a run's rows. A run that already holds its share waits: one ahead of the
    // writer until it is the one being written and the writer has taken its rows, the one being
    // written until the writer has taken its rows. So a slow reader holds the rows back, not
    // the memory.
    bool TSweep::Hand(std::uint64_t k, std::string& rows, bool done)
    {
        std::unique_lock lock(Mutex);
        TSlot& slot = SlotOf(k);
        WorkerWake.wait(lock, [&] { return Abort || slot.Bytes < RunBytes; });
        if (Abort)
            return false;
        slot.Bytes += rows.size();
        slot.Chunks.push_back(std::move(rows));
        rows.clear();
        if (!Spare.empty()) {
            rows = std::move(Spare.back());
            Spare.pop_back();
        } else if (!done) {
            rows.reserve(ChunkBytes + ChunkBytes / 4);
        }
        slot.Done = done;
        if (k == Head)
            WriterWake.notify_one();
        return true;
    }

    // A notice for the poll, which only the writer's thread may tell.
    void TSweep::Note(std::string notice)
    {
        std::lock_guard lock(Mutex);
        Notes.push_back(std::move(notice));
        WriterWake.notify_one();
    }

    void TSweep::Halt(std::string error)
    {
        std::lock_guard lock(Mutex);
        if (Error.empty())
            Error = std::move(error);
        Abort = true;
        WorkerWake.notify_all();
        WriterWake.notify_all();
    }

    // Writes the batch piece by piece, asking between pieces whether to stop. False when it
    // stopped or failed.
    bool TSweep::WriteBatch(const std::vector<std::string>& batch)
    {
        try {
            for (const auto& chunk : batch) {
                if (Poll.StopRequested())
                    return false;
                Sink.Write(chunk);
            }
            Sink.Flush();
            return true;
        } catch (const std::bad_alloc&) {
            OutOfMemory("the output being written");
            return false;
        } catch (const std::exception& e) {
            Halt(e.what());
            return false;
        }
    }

    void TSweep::ReportProgress()
    {
        const auto now = TClock::now();
        if (now - Reported < std::chrono::milliseconds(250))
            return;
        Reported = now;
        TProgress progress;
        for (const auto& c : Counters)
            progress.Steps += c.Steps.load(std::memory_order_relaxed);
        {
            std::lock_guard lock(Mutex);
            progress.RunsWritten = Head;
        }
        progress.Runs = Plan.Count();
        progress.StepsPerRun = Config.Steps;
        progress.Seconds = std::chrono::duration<double>(now - Started).count();
        Poll.Progress(progress);
    }

    TSweepResult TSweep::Run()
    {
        if (const std::string note = Flitters::CrowdedGardenNote(Config.Width, Config.Height,
                static_cast<std::uint64_t>(Config.MostFlitters()),
                static_cast<std::uint64_t>(Config.MostFood()));
            !note.empty())
            Poll.Notice(note);
        if (Jobs < std::min<std::uint64_t>(Asked, Plan.Count())) {
            const auto mib
                = [](std::size_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20); };
            Poll.Notice(std::to_string(Jobs) + " workers instead of " + std::to_string(Asked)
                + ": each worker needs up to " + mib(WorkerMemory) + " MiB for its world and rows"
                + ", and the sweep's memory bound is " + mib(Memory) + " MiB");
        }
        // Where the system gives fewer threads than asked for (a thread or memory limit), the
        // sweep goes on with those it got: the output is the same for any number of them.
        std::vector<std::thread> workers;
        try {
            workers.reserve(Jobs);
            for (unsigned w = 0; w < Jobs; ++w)
                workers.emplace_back(&TSweep::Work, this, w);
        } catch (const std::exception& e) {
            try {
                if (workers.empty())
                    Halt(std::string("cannot start a worker: ") + e.what());
                else
                    Poll.Notice("started " + std::to_string(workers.size()) + " of "
                        + std::to_string(Jobs) + " workers (" + e.what() + "); going on with "
                        + std::to_string(workers.size()));
            } catch (const std::exception&) {
                OutOfMemory("the workers");
            }
        }
        try {
            Sink.Write(TRunRows::Header(Config, Plan));
            WriteInOrder();
        } catch (const std::bad_alloc&) {
            OutOfMemory("the rows waiting to be written");
        } catch (const std::exception& e) {
            Halt(e.what());
        }
        if (!Abort) {
            std::lock_guard lock(Mutex);
            Abort = true;
            WorkerWake.notify_all();
        }
        for (auto& w : workers)
            w.join();
        // Notices of the last checkpoints, told after the rows.
        for (const std::string& notice : Notes)
            Poll.Notice(notice);
        Notes.clear();
        // The header of a sweep that wrote no rows, or rows before a stop, still reach the sink.
        if (Error.empty()) {
            try {
                Sink.Flush();
            } catch (const std::exception& e) {
                Error = e.what();
            }
        }

        TSweepResult result;
        result.SaveError = SaveError;
        if (!Error.empty())
            result = { TSweepResult::Failed, Error, {} };
        else if (Head < Plan.Count() || Poll.StopRequested())
            result.Status = TSweepResult::Stopped;
        return result;
    }

    // Hands the rows to the sink in run order until all are written, a write fails or the poll
    // asks to stop.
    void TSweep::WriteInOrder()
    {
        std::vector<std::string> batch;
        batch.reserve(Slots.size() * 4);
        std::unique_lock lock(Mutex);
        for (;;) {
            bool taken = false; // a run advanced, or the one being written has room again
            while (Head < Plan.Count()) {
                TSlot& slot = SlotOf(Head);
                taken = taken || !slot.Chunks.empty();
                for (auto& chunk : slot.Chunks)
                    batch.push_back(std::move(chunk));
                slot.Chunks.clear();
                slot.Bytes = 0;
                if (!slot.Done)
                    break;
                slot.Done = false;
                ++Head;
                taken = true;
            }
            if (taken)
                WorkerWake.notify_all();
            if (Poll.StopRequested() && !Abort) {
                Abort = true;
                WorkerWake.notify_all();
            }
            if (Abort)
                break;
            if (batch.empty()) {
                if (Head >= Plan.Count())
                    break;
                WriterWake.wait_for(lock, std::chrono::milliseconds(100));
            } else {
                lock.unlock();
                const bool written = WriteBatch(batch);
                lock.lock();
                // Written buffers go back to the workers, so rows are not allocated on one
                // thread and freed on another for every chunk.
                // A buffer grown far past a chunk (a whole world's trace row) is freed
                // instead: kept, a pool of them would hold many reports' worth of memory.
                for (auto& chunk : batch)
                    if (Spare.size() < 2 * std::size_t { Jobs } + 2
                        && chunk.capacity() <= 2 * ChunkBytes) {
                        chunk.clear();
                        Spare.push_back(std::move(chunk));
                    }
                batch.clear();
                if (!written)
                    break;
            }
            std::vector<std::string> notes;
            notes.swap(Notes);
            lock.unlock();
            for (const std::string& notice : notes)
                Poll.Notice(notice);
            ReportProgress();
            lock.lock();
        }
    }

} // namespace

TSweepResult RunSweep(
    const TRunConfig& config, TRowSink& sink, TPoll& poll, const TSchedule& schedule)
{
    const TPlan plan(config);
    TSweep sweep(config, plan, sink, poll, schedule);
    return sweep.Run();
}

std::size_t DefaultMemoryBound()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page = ::sysconf(_SC_PAGESIZE);
    const std::size_t physical = pages > 0 && page > 0
        ? static_cast<std::size_t>(pages) * static_cast<std::size_t>(page)
        : 0;
    return std::max(physical / 2, std::size_t { 1 } << 30);
}

unsigned WorkersWithinMemory(const TRunConfig& config, const TSchedule& schedule)
{
    const unsigned asked = std::max(schedule.Jobs ? schedule.Jobs : AvailableCores(), 1u);
    const std::size_t worker = std::max<std::size_t>(WorkerBytes(config, schedule), 1);
    const std::size_t bound = MemoryBound(schedule);
    unsigned jobs = asked;
    // Each worker holds a world and its rows; the window of rows shrinks with the workers.
    while (jobs > 1 && jobs * worker + RowBytes(schedule, jobs) > bound)
        jobs = std::max(1u, std::min(jobs - 1, static_cast<unsigned>(bound / worker)));
    return jobs;
}

unsigned AvailableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(std::min(CPU_COUNT(&set), 1024));
    return std::clamp(std::thread::hardware_concurrency(), 1u, 1024u);
}

} // namespace Engine
