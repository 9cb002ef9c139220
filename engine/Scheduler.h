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
    // Bytes a run ahead of the writer may hold; its worker then waits for its turn.
    std::size_t RunBytes = 0; // 0: 256 MiB shared by the window, 64 KiB to 16 MiB a run
    // A worker hands its rows over in pieces of about this size.
    std::size_t ChunkBytes = std::size_t { 1 } << 16;
};

struct TSweepResult {
    enum { Done, Stopped, Failed } Status = Done;
    std::string Error; // for Failed: what went wrong, one line
};

// Runs every run of config's plan (its shard) and writes the output to sink: the header, then
// the rows of each run as soon as the runs before it are written, so the output is that of the
// runs one after another. Stops early, on whole rows, when poll asks for it, when a write to the
// sink fails or when a run cannot go on. Throws TConfigError, before any output, for a
// configuration CheckConfig refuses. Flushes the sink after each batch; the caller owns both
// sink and poll, which must outlive the call.
TSweepResult RunSweep(
    const TRunConfig& config, TRowSink& sink, TPoll& poll, const TSchedule& schedule = {});

// The cores this process may run on.
unsigned AvailableCores();

} // namespace Engine
