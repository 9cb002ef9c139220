// TStepper: steps a world on a thread of its own, so that a world whose step takes longer
// than a frame leaves the window free to answer. The window hands the world over, asks for
// steps, and now and then takes back what has finished: the averages of every finished step,
// in order, with what the run's history keeps of it, and the latest finished world. No Qt.
#pragma once

#include "Flitters.h"
#include "HistorySampler.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TStepper {
public:
    TStepper();
    // Waits for the step in progress, if any, then ends the thread.
    ~TStepper();
    TStepper(const TStepper&) = delete;
    TStepper& operator=(const TStepper&) = delete;

    // Makes world the one to step, dropping anything not yet taken. Waits for the step in
    // progress first, so the caller should Stop and wait for Idle when it can.
    void Load(Flitters::TWorld world);
    // The parameters every later step starts with (the window's sliders).
    void SetParameters(std::int32_t foodGain, std::int32_t winPrize, std::int32_t lostPrize);

    // Asks for one step, unless a step is in progress or asked for already (so a timer tick
    // that falls due during a long step is not queued). Returns whether it asked.
    bool StepOnce();
    // Steps on, one step after another, until Stop.
    void Run();
    // Asks for no further step once the one in progress, or the one asked for with
    // StepOnce, is done.
    void Stop();
    // No step in progress and none asked for.
    bool Idle() const;
    // Blocks until Idle(). For closing, replacing the world, and tests.
    void WaitIdle();

    struct TFinished {
        // One per step finished since the last Take, oldest first.
        std::vector<Flitters::TAverages> Averages;
        // Beside each, the step's traits, events and generation for the run's history, read
        // on the stepping thread (see THistorySampler for what that costs).
        std::vector<Engine::THistoryRow> Samples;
        // Whether shown now holds the latest finished world.
        bool World = false;
        // A step that failed (out of memory), given once; the stepper then steps no more until
        // the next Load. The latest finished world is the last one to show.
        std::string Error;
    };
    // What finished since the last call. A newer world is swapped into shown, so neither
    // side copies on the window's thread.
    TFinished Take(Flitters::TWorld& shown);

    // Called on the stepping thread before each step, for tests to hold a step in progress.
    void SetBeforeStep(std::function<void()> hook);

private:
    void Loop();

    mutable std::mutex Mutex;
    std::condition_variable Wake; // work asked for, or the end
    std::condition_variable Settled; // a step ended
    // The world being stepped; only the stepping thread touches it while Busy.
    Flitters::TWorld Live;
    // The latest finished world, and the one being filled beside it (the thread's own).
    Flitters::TWorld Published;
    Flitters::TWorld Spare;
    bool PublishedNew = false;
    std::vector<Flitters::TAverages> Finished;
    std::vector<Engine::THistoryRow> FinishedSamples;
    Engine::THistorySampler Sampler; // the stepping thread's own
    std::string Error; // not yet taken
    bool Failed = false;
    std::int32_t FoodGain = 0;
    std::int32_t WinPrize = 0;
    std::int32_t LostPrize = 0;
    bool Asked = false; // one step
    bool Continuous = false;
    bool Busy = false; // a step in progress
    bool Quit = false;
    std::function<void()> BeforeStep;
    std::thread Thread;
};
