// What a run shows its world to as it goes, beside its rows: the runner records each run's
// video or picture frames through it. The engine knows nothing of what a watch does.
#pragma once

#include "Flitters.h"

#include <cstdint>
#include <memory>

namespace Engine {

class TRunWatch {
public:
    virtual ~TRunWatch() = default;
    // The world at the run's start step (after its set-up or load), after each step (numbered
    // on from the start step without a gap), and after the last step, in that order and all
    // from the run's worker thread. A run that is stopped or fails on the way is not
    // finished: the watch is destroyed instead. A watch that fails throws an exception
    // derived from std::exception, and the sweep fails with its message.
    virtual void Start(const Flitters::TWorld& world, std::uint64_t step) = 0;
    virtual void Stepped(const Flitters::TWorld& world, std::uint64_t step) = 0;
    virtual void Finish(const Flitters::TWorld& world, std::uint64_t step) = 0;
};

class TWatchMaker {
public:
    virtual ~TWatchMaker() = default;
    // The watch of run number `run` (its number in the whole sweep), or none; asked on each
    // run's worker thread as the run starts, from several threads at once. May throw as a
    // watch does.
    virtual std::unique_ptr<TRunWatch> Make(std::uint64_t run) const = 0;
};

} // namespace Engine
