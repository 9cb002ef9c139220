// The signals that stop the runner: their handlers only record which one came.
#pragma once

#include <atomic>

namespace Sim {

// The number of the signal (SIGINT or SIGTERM) that asked the program to stop, or 0.
// Set only by the handlers InstallStopHandlers installs.
std::atomic<int>& StopSignal();
// Installs the SIGINT and SIGTERM handlers; only the program's main() calls this.
void InstallStopHandlers();

} // namespace Sim
