/*
 * Worker threads simulate the runs of a plan while the calling thread writes their rows to one
 * stream in run order. A worker takes the next run number, steps that run's world and hands its
 * rows in chunks to the run's slot. The writer empties the slot of the run at the head, moves on
 * once that run is done, and wakes workers waiting for room. A failure or a stop signal ends in
 * one abort flag that makes both sides leave their loops before the workers are joined. The signal
 * flag, its handlers and the count of usable cores are here too.
 */
#include "Sweep.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <sched.h>
#include <signal.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Sim {

namespace {

    std::atomic<int> StopFlag { 0 };
    // A signal can interrupt a thread at any point, so an atomic built on a lock could deadlock
    // inside the handler.
    static_assert(
        std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

    // Only stores the number: everything else is done by the threads that read the flag.
    void OnStopSignal(int signal)
    {
        StopFlag.store(signal, std::memory_order_relaxed);
    }

    using TClock = std::chrono::steady_clock;

    // Good for a single Run(): the run positions and the abort flag are not reset afterwards.
    class TSweep {
    public:
        // Window is computed from Jobs, and RunBytes and Slots from Window, so the order in which
        // these members are declared must stay. With 64 jobs and 2 runs per job the window is 128
        // runs, and the default share is 256 MiB / 128 = 2 MiB a run. Jobs is 0 for an empty plan,
        // hence the max with 1 where a size must not be 0.
        TSweep(const TOptions& options, const TPlan& plan, unsigned jobs, std::FILE* out,
            std::FILE* progress, const std::atomic<int>& stop, const TSweepLimits& limits)
            : Options(options), Plan(plan),
              Jobs(
                  static_cast<unsigned>(std::min<std::uint64_t>(std::max(jobs, 1u), plan.Count()))),
              Out(out), Progress(progress), Stop(stop),
              Window(std::max<std::uint64_t>(limits.WindowPerJob, 1) * std::max(Jobs, 1u)),
              RunBytes(limits.RunBytes
                      ? limits.RunBytes
                      : std::clamp<std::size_t>((std::size_t { 256 } << 20) / Window,
                          std::size_t { 64 } << 10, std::size_t { 16 } << 20)),
              ChunkBytes(std::max<std::size_t>(limits.ChunkBytes, 1)),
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

        // Runs in work lie from Head up to Head + Window, and there are either Window slots or one
        // per run of the plan, so no two of them share a slot. With 4 slots run 6 uses slot 2,
        // which run 2 has left by then.
        TSlot& SlotOf(std::uint64_t k) { return Slots[k % Slots.size()]; }
        // Asked at every step, so it takes no lock. Relaxed reads are enough because no other data
        // is passed through these flags; the rows travel under Mutex.
        bool Stopped() const
        {
            return Abort.load(std::memory_order_relaxed)
                || Stop.load(std::memory_order_relaxed) != 0;
        }
        void Work(unsigned worker);
        bool Emit(std::uint64_t k, std::string& rows, std::atomic<std::uint64_t>& steps);
        bool Hand(std::uint64_t k, std::string& rows, bool done);
        void Halt(std::string error);
        void ShowProgress();

        const TOptions& Options;
        const TPlan& Plan;
        const unsigned Jobs;
        std::FILE* const Out;
        std::FILE* const Progress;
        const std::atomic<int>& Stop;
        const std::uint64_t Window;
        const std::size_t RunBytes;
        const std::size_t ChunkBytes;

        // Guards Next, Head, Slots, Spare and Error while workers exist. Head <= Next <= Head +
        // Window holds throughout.
        std::mutex Mutex;
        std::condition_variable WorkerWake, WriterWake;
        std::uint64_t Next = 0; // the next run a worker takes
        std::uint64_t Head = 0; // the run being written
        std::vector<TSlot> Slots; // rows of the runs from Head on, by run modulo their count
        std::vector<std::string> Spare; // emptied row buffers for the workers to fill again
        // Atomic so that the step loops can read it without the lock. Setting it under Mutex keeps
        // a waiter from missing it between testing its condition and falling asleep.
        std::atomic<bool> Abort { false }; // set under Mutex
        std::string Error;

        std::vector<TCounter> Counters;
        TClock::time_point Started = TClock::now();
        TClock::time_point Shown {};
        bool Showing = false;
        const bool OutIsTerminal = Progress && ::isatty(::fileno(Out)) == 1;
    };

    void TSweep::Work(unsigned worker)
    {
        std::string rows;
        try {
            for (;;) {
                std::uint64_t k;
                {
                    std::unique_lock lock(Mutex);
                    // Without the window, fast workers could run far ahead of a slow run at the
                    // head and pile up rows that cannot be written yet.
                    WorkerWake.wait(lock,
                        [&] { return Abort || Next >= Plan.Count() || Next < Head + Window; });
                    if (Abort || Next >= Plan.Count())
                        return;
                    k = Next++;
                }
                if (!Emit(k, rows, Counters[worker].Steps))
                    return;
            }
        } catch (const std::exception& e) {
            Halt(e.what());
        }
    }

    // Simulates run k and returns false if the sweep was aborted or stopped, in which case rows
    // not yet handed over are dropped. A chunk ends only after a complete row, so what reaches the
    // output is whole rows.
    bool TSweep::Emit(std::uint64_t k, std::string& rows, std::atomic<std::uint64_t>& steps)
    {
        const TRun run = Plan[k];
        Flitters::TWorld world = MakeWorld(Options, run);
        // The counter goes on over all runs of this worker. As nobody else writes it, a plain
        // store of a local count does without an atomic add.
        std::uint64_t counted = steps.load(std::memory_order_relaxed);
        if (Options.Summary) {
            TSummary summary;
            summary.Start(world);
            for (std::uint64_t step = 1; step <= Options.Steps; ++step) {
                if (Stopped())
                    return false;
                Flitters::StepPopulation(world);
                summary.Stepped(world);
                steps.store(++counted, std::memory_order_relaxed);
            }
            summary.AppendRow(rows, run);
            return Hand(k, rows, true);
        }
        std::string keys;
        if (Plan.Keyed())
            (Options.Trace ? AppendTraceKeys : AppendCsvKeys)(keys, run);
        const auto appendRow = [&](std::uint64_t step) {
            if (Options.Trace) {
                AppendTraceRow(rows, world, step, keys);
            } else {
                rows += keys;
                AppendCsvRow(rows, world, step);
            }
        };
        // The starting state is row 0, then every Options.Every-th step follows: 10 steps with
        // Every at 4 give rows for 0, 4 and 8. Every must not be 0 when there are steps to run.
        appendRow(0);
        for (std::uint64_t step = 1; step <= Options.Steps; ++step) {
            if (Stopped())
                return false;
            Flitters::StepPopulation(world);
            steps.store(++counted, std::memory_order_relaxed);
            if (step % Options.Every != 0)
                continue;
            appendRow(step);
            if (rows.size() >= ChunkBytes && !Hand(k, rows, false))
                return false;
        }
        // Handed over even when rows is empty, since the done mark is what lets the writer pass
        // this run.
        return Hand(k, rows, true);
    }

    // Gives the writer a run's rows. A run ahead of the writer that already holds its share waits
    // until it is the one being written.
    bool TSweep::Hand(std::uint64_t k, std::string& rows, bool done)
    {
        std::unique_lock lock(Mutex);
        TSlot& slot = SlotOf(k);
        // The run at the head never waits here, so the writer is always fed and the others get
        // their turn. The share is tested before adding, so a run can exceed it by one chunk.
        WorkerWake.wait(lock, [&] { return Abort || k == Head || slot.Bytes < RunBytes; });
        if (Abort)
            return false;
        slot.Bytes += rows.size();
        slot.Chunks.push_back(std::move(rows));
        // A moved-from string has an unspecified value, so it is cleared before being filled
        // again.
        rows.clear();
        if (!Spare.empty()) {
            rows = std::move(Spare.back());
            Spare.pop_back();
        } else if (!done) {
            rows.reserve(ChunkBytes + ChunkBytes / 4);
        }
        slot.Done = done;
        // Rows of later runs need no wake-up: the writer finds them in their slots when Head gets
        // there.
        if (k == Head)
            WriterWake.notify_one();
        return true;
    }

    // Keeps the first error only, as later ones are often its consequences. The caller must not
    // hold Mutex, which is not recursive.
    void TSweep::Halt(std::string error)
    {
        std::lock_guard lock(Mutex);
        if (Error.empty())
            Error = std::move(error);
        Abort = true;
        WorkerWake.notify_all();
        WriterWake.notify_all();
    }

    // Called without Mutex, at most one line per 250 ms. The time left scales the elapsed time by
    // the part still to do: 2500 of 10000 steps after 30 s gives 30 * 0.75 / 0.25 = 90 s, shown as
    // 0:01:30. Runs are counted instead when they have no steps, and "?" stays while nothing is
    // done.
    void TSweep::ShowProgress()
    {
        if (!Progress)
            return;
        const auto now = TClock::now();
        if (now - Shown < std::chrono::milliseconds(250))
            return;
        Shown = now;
        std::uint64_t steps = 0;
        for (const auto& c : Counters)
            steps += c.Steps.load(std::memory_order_relaxed);
        std::uint64_t runs;
        {
            std::lock_guard lock(Mutex);
            runs = Head;
        }
        const double elapsed = std::chrono::duration<double>(now - Started).count();
        const double allSteps = double(Plan.Count()) * double(Options.Steps);
        const double part = allSteps > 0 ? double(steps) / allSteps
            : Plan.Count()               ? double(runs) / double(Plan.Count())
                                         : 1.0;
        char left[32] = "?";
        if (part > 0) {
            const auto s = static_cast<unsigned long long>(
                std::round(elapsed * (1 - std::min(part, 1.0)) / part));
            std::snprintf(left, sizeof left, "%llu:%02llu:%02llu", s / 3600, s / 60 % 60, s % 60);
        }
        std::fprintf(Progress, "\raflitters-sim: %llu/%llu runs, %.0f steps/s, %s left\x1b[K",
            static_cast<unsigned long long>(runs), static_cast<unsigned long long>(Plan.Count()),
            elapsed > 0 ? double(steps) / elapsed : 0.0, left);
        std::fflush(Progress);
        Showing = true;
    }

    TSweepResult TSweep::Run()
    {
        std::vector<std::thread> workers;
        try {
            for (unsigned w = 0; w < Jobs; ++w)
                workers.emplace_back(&TSweep::Work, this, w);
        } catch (const std::exception& e) {
            // Workers already started see the abort and return; the loop below breaks at once and
            // they are still joined.
            Halt(std::string("cannot start the workers: ") + e.what());
        }

        std::vector<std::string> batch;
        std::unique_lock lock(Mutex);
        for (;;) {
            bool advanced = false;
            // Gathers all that can be written in order. If runs 3 and 4 are done when run 2
            // finishes, all three go into one batch, along with what run 5 has so far.
            while (Head < Plan.Count()) {
                TSlot& slot = SlotOf(Head);
                for (auto& chunk : slot.Chunks)
                    batch.push_back(std::move(chunk));
                slot.Chunks.clear();
                slot.Bytes = 0;
                if (!slot.Done)
                    break;
                slot.Done = false;
                ++Head;
                advanced = true;
            }
            if (advanced)
                WorkerWake.notify_all();
            // Waiting workers test Abort but not Stop, so the writer turns the signal into an
            // abort and wakes them.
            if (Stop.load(std::memory_order_relaxed) && !Abort) {
                Abort = true;
                WorkerWake.notify_all();
            }
            if (Abort)
                break;
            if (batch.empty()) {
                if (Head >= Plan.Count())
                    break;
                // The signal handler cannot notify, so the timeout bounds how long a stop goes
                // unseen; it also keeps the progress line moving. An early wake-up is harmless, as
                // the loop looks at the slots again.
                WriterWake.wait_for(lock, std::chrono::milliseconds(100));
            } else {
                // Workers can go on handing over rows during a slow write, and Halt below needs
                // the lock free.
                lock.unlock();
                // Rows going to the same terminal would be overwritten by the progress line.
                if (Showing && OutIsTerminal) {
                    std::fputs("\r\x1b[K", Progress);
                    std::fflush(Progress);
                    Showing = false;
                }
                for (const auto& chunk : batch)
                    std::fwrite(chunk.data(), 1, chunk.size(), Out);
                const bool failed = std::fflush(Out) != 0 || std::ferror(Out);
                const int error = errno;
                if (failed)
                    Halt(std::string("cannot write the output: ") + std::strerror(error));
                lock.lock();
                // Written buffers go back to the workers, so rows are not allocated on one
                // thread and freed on another for every chunk.
                for (auto& chunk : batch)
                    if (Spare.size() < 2 * std::size_t { Jobs } + 2) {
                        chunk.clear();
                        Spare.push_back(std::move(chunk));
                    }
                batch.clear();
                if (failed)
                    break;
            }
            lock.unlock();
            ShowProgress();
            lock.lock();
        }
        // Every break leaves the loop with the lock held, and workers need it to finish, so
        // joining before this would hang.
        lock.unlock();
        for (auto& w : workers)
            w.join();

        if (Showing) {
            std::fputs("\r\x1b[K", Progress);
            std::fflush(Progress);
        }
        TSweepResult result;
        // No worker is left, so Error and Head are read without the lock. Head counts runs taken
        // from their slots, not written ones: an abort may drop the last batch, so Stop is asked
        // as well.
        if (!Error.empty())
            result = { TSweepResult::Failed, Error };
        else if (Head < Plan.Count() || Stop.load())
            result.Status = TSweepResult::Stopped;
        return result;
    }

} // namespace

std::atomic<int>& StopSignal()
{
    return StopFlag;
}

// The handlers stay installed, so a second signal replaces the stored number and does not end the
// process.
void InstallStopHandlers()
{
    struct sigaction action { };
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Restarted writes finish the row they were writing.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// The affinity mask comes first because it reflects limits on this process: bound to 4 cores of a
// 64-core machine, it gives 4. The fallback may report 0 when the number is unknown, which the
// clamp turns into 1.
unsigned AvailableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(std::min(CPU_COUNT(&set), 1024));
    return std::clamp(std::thread::hardware_concurrency(), 1u, 1024u);
}

// Blocks until the sweep is over, with the calling thread as the writer.
TSweepResult RunSweep(const TOptions& options, const TPlan& plan, unsigned jobs, std::FILE* out,
    std::FILE* progress, const std::atomic<int>& stop, const TSweepLimits& limits)
{
    TSweep sweep(options, plan, jobs, out, progress, stop, limits);
    return sweep.Run();
}

} // namespace Sim
