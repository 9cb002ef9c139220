// Running the runs of a plan on several threads, writing their rows in run order.
#pragma once

#include "Sim.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace Sim {

// The number of the signal (SIGINT or SIGTERM) that asked the program to stop, or 0.
// Set only by the handlers InstallStopHandlers installs; read by the workers and the writer.
std::atomic<int>& StopSignal();
// Installs the SIGINT and SIGTERM handlers; only the program's main() calls this.
void InstallStopHandlers();

// The cores this process may run on.
unsigned AvailableCores();

// How much a sweep holds back while it waits for an earlier run to be written.
struct TSweepLimits {
    // Runs taken ahead of the one being written, per worker.
    std::uint64_t WindowPerJob = 2;
    // Bytes a run ahead of the writer may hold; its worker then waits for its turn.
    std::size_t RunBytes = 0; // 0: 256 MiB shared by the window, 64 KiB to 16 MiB a run
    // A worker hands its rows over in pieces of about this size.
    std::size_t ChunkBytes = std::size_t { 1 } << 16;
};

struct TSweepResult {
    enum { Done, Stopped, Failed } Status = Done;
    std::string Error; // for Failed
};

// Runs every run of the plan on `jobs` threads (each with its own worlds) and writes their rows
// to out in run order, each run as soon as the runs before it are written. Stops early, on whole
// rows, when stop becomes non-zero or a write fails. With progress, a progress line is kept
// there while it runs and erased at the end.
TSweepResult RunSweep(const TOptions& options, const TPlan& plan, unsigned jobs, std::FILE* out,
    std::FILE* progress, const std::atomic<int>& stop, const TSweepLimits& limits = {});

} // namespace Sim
