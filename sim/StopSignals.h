// The signals that stop the runner: their handlers only record which one came.
#pragma once

#include <atomic>

namespace Sim {

// The number of the signal (SIGHUP, SIGINT, SIGQUIT or SIGTERM) that asked the program to stop,
// or 0. Set only by the handlers InstallStopHandlers installs.
std::atomic<int>& StopSignal();
// Installs the handlers of the four stop signals, and ignores SIGPIPE and SIGXFSZ so that a
// closed pipe or a file size limit is a write error that the program reports (and cleans up
// after) rather than the end of the process. Only the program's main() calls this.
void InstallStopHandlers();

} // namespace Sim
