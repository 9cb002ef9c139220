#include "StopSignals.h"

#include <signal.h>

namespace Sim {

namespace {

    std::atomic<int> StopFlag { 0 };
    static_assert(
        std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

    // Only stores the number: everything else is done by the threads that read the flag.
    void OnStopSignal(int signal)
    {
        StopFlag.store(signal, std::memory_order_relaxed);
    }

} // namespace

std::atomic<int>& StopSignal()
{
    return StopFlag;
}

const std::vector<int>& StopSignalNumbers()
{
    static const std::vector<int> numbers = [] {
        std::vector<int> all { SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGTERM,
            SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO, SIGPWR };
        // Those the C library keeps for itself lie below SIGRTMIN.
        for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
            all.push_back(signal);
        return all;
    }();
    return numbers;
}

void InstallStopHandlers()
{
    struct sigaction action { };
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Restarted writes finish the row they were writing.
    action.sa_flags = SA_RESTART;
    for (const int signal : StopSignalNumbers())
        sigaction(signal, &action, nullptr);
    for (const int signal : { SIGPIPE, SIGXFSZ })
        ::signal(signal, SIG_IGN);
}

} // namespace Sim
