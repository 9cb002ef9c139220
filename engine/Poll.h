// What a running sweep asks of its caller, and tells it: whether to stop, and how far it is.
#pragma once

#include <cstdint>
#include <string>

namespace Engine {

struct TProgress {
    std::uint64_t RunsWritten = 0; // runs whose rows are all written
    std::uint64_t Runs = 0; // runs of the plan
    std::uint64_t Steps = 0; // steps taken so far, over all runs
    std::uint64_t StepsPerRun = 0;
    double Seconds = 0; // since the sweep began
};

class TPoll {
public:
    virtual ~TPoll() = default;
    // Asked by every worker every few steps (64 at most), within a set-up or step while it
    // draws cells for free ones in a crowded garden (every Flitters::PollDraws draws), and by
    // the writer between pieces of output, from several threads at once: it must be
    // thread-safe and cheap. Once true, the sweep ends on whole rows as soon as it can.
    virtual bool StopRequested() = 0;
    // From the thread that runs the sweep, at most four times a second while it runs.
    virtual void Progress(const TProgress&) { }
    // A remark on how the sweep runs that is no error, such as fewer workers than asked for
    // or a garden so crowded that steps may be slow; one line, from the thread that runs the
    // sweep.
    virtual void Notice(const std::string&) { }
};

// Lets a sweep run to its end.
class TRunToEnd final : public TPoll {
public:
    bool StopRequested() override { return false; }
};

} // namespace Engine
