// The signals that stop the runner: their handlers only record which one came.
#pragma once

#include <atomic>
#include <vector>

namespace Sim {

// The number of the signal that asked the program to stop, or 0. Set only by the handlers
// InstallStopHandlers installs.
std::atomic<int>& StopSignal();
// The signals that stop the runner: every signal that may be caught and that, left to its
// default, would end the process without it having asked, such as SIGTERM, SIGINT, SIGHUP,
// SIGUSR1 (a batch system's warning before the end of a job's time), SIGALRM, SIGXCPU and the
// real-time signals. The faults of the program itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT, SIGTRAP, SIGSYS) are left to end it, and SIGPIPE and SIGXFSZ are ignored (see
// InstallStopHandlers).
const std::vector<int>& StopSignalNumbers();
// Installs the handlers of the stop signals, and ignores SIGPIPE and SIGXFSZ so that a closed
// pipe or a file size limit is a write error that the program reports (and cleans up after)
// rather than the end of the process. Only the program's main() calls this.
void InstallStopHandlers();

} // namespace Sim
