// Running the runs of a sweep on several threads and handing their rows, in run order, to a
// row sink.
#pragma once

#include "Poll.h"
#include "RowSink.h"
#include "RunConfig.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Engine {

// How a sweep is spread over threads, and how much it may hold back while it waits for an
// earlier run to be written.
struct TSchedule {
    // Runs side by side, each on its own thread with its own world; 0: AvailableCores(). The
    // output is the same for every number.
    unsigned Jobs = 0;
    // Runs taken ahead of the one being written, per worker.
    std::uint64_t WindowPerJob = 2;
    // Bytes of a run's rows the writer has not taken yet; its worker then waits until the
    // writer takes them (for a run ahead of the writer: until its turn).
    std::size_t RunBytes = 0; // 0: 256 MiB shared by the window, 64 KiB to 16 MiB a run
    // A worker hands its rows over in pieces of about this size.
    std::size_t ChunkBytes = std::size_t { 1 } << 16;
    // What the sweep may hold at once: every worker's world (Flitters::WorldBytes of the
    // largest counts) and the rows waiting to be written. Fewer runs go side by side than Jobs
    // asks for when their worlds would not fit, and the poll is told. 0: half the physical
    // memory, at least 1 GiB.
    std::size_t MemoryBytes = 0;
};

// Half the physical memory, at least 1 GiB: the memory bound a sweep or a window takes when
// none is given.
std::size_t DefaultMemoryBound();

// The runs of config that may go side by side within schedule's memory bound: Jobs (or the
// available cores) or fewer, at least 1.
unsigned WorkersWithinMemory(const TRunConfig& config, const TSchedule& schedule);

struct TSweepResult {
    enum { Done, Stopped, Failed } Status = Done;
    std::string Error; // for Failed: what went wrong, one line
    // For Done: why a run's world could not be saved after its last step (the first such run),
    // or empty. The rows are whole all the same.
    std::string SaveError;
};

// Runs every run of config's plan (its shard) and writes the output to sink: the header, then
// the rows of each run as soon as the runs before it are written, so the output is that of the
// runs one after another. The runs go on worker threads; the calling thread writes to the sink
// and asks the poll, and the sink is flushed after each batch. Where fewer threads can be
// started than asked for, the sweep goes on with those that started and says so through
// poll.Notice. Stops early, on whole rows, when the poll asks for it, when a write to the sink
// fails, or when memory runs out (the error then says for what). Throws TConfigError, before
// any output, for a configuration CheckConfig refuses. Sink and poll belong to the caller.
TSweepResult RunSweep(
    const TRunConfig& config, TRowSink& sink, TPoll& poll, const TSchedule& schedule = {});

// The cores this process may run on.
unsigned AvailableCores();

} // namespace Engine
