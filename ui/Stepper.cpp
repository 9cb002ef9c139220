/*
 * Runs a world's steps on one worker thread and hands the results to the caller under a mutex.
 * StepOnce and Run set request flags and wake Loop, which steps Live with the mutex released, then
 * swaps a finished copy into Published for Take to collect. Busy marks the time when Live, Spare
 * and Sampler belong to the worker, so Load waits for it to clear.
 */
#include "Stepper.h"

#include <new>
#include <utility>

// Thread is the last member declared, so the mutex, conditions and flags that Loop uses exist
// before it starts.
TStepper::TStepper() : Thread([this] { Loop(); }) { }

TStepper::~TStepper()
{
    {
        std::lock_guard lock(Mutex);
        Quit = true;
        Asked = false;
        Continuous = false;
    }
    Wake.notify_all();
    Thread.join();
}

void TStepper::Load(Flitters::TWorld world)
{
    std::unique_lock lock(Mutex);
    // The requests are cleared before the wait, or a continuous run could start another step. The
    // wait releases the mutex so that Loop can finish and clear Busy.
    Asked = false;
    Continuous = false;
    Settled.wait(lock, [this] { return !Busy; });
    Live = std::move(world);
    FoodGain = Live.FoodGain;
    WinPrize = Live.WinPrize;
    LostPrize = Live.LostPrize;
    PublishedNew = false;
    Finished.clear();
    FinishedSamples.clear();
    Sampler.Reset();
    Error.clear();
    Failed = false;
}

void TStepper::SetParameters(std::int32_t foodGain, std::int32_t winPrize, std::int32_t lostPrize)
{
    std::lock_guard lock(Mutex);
    FoodGain = foodGain;
    WinPrize = winPrize;
    LostPrize = lostPrize;
}

bool TStepper::StepOnce()
{
    {
        std::lock_guard lock(Mutex);
        if (Busy || Asked || Continuous || Failed)
            return false;
        Asked = true;
    }
    Wake.notify_all();
    return true;
}

void TStepper::Run()
{
    {
        std::lock_guard lock(Mutex);
        if (Failed)
            return;
        Continuous = true;
    }
    Wake.notify_all();
}

void TStepper::Stop()
{
    std::lock_guard lock(Mutex);
    Continuous = false;
}

bool TStepper::Idle() const
{
    std::lock_guard lock(Mutex);
    return !Busy && !Asked && !Continuous;
}

void TStepper::WaitIdle()
{
    std::unique_lock lock(Mutex);
    Settled.wait(lock, [this] { return !Busy && !Asked && !Continuous; });
}

TStepper::TFinished TStepper::Take(Flitters::TWorld& shown)
{
    TFinished done;
    std::lock_guard lock(Mutex);
    done.Averages.swap(Finished);
    done.Samples.swap(FinishedSamples);
    if (PublishedNew) {
        // The caller's old world goes into Published, and the next finished step swaps it into
        // Spare to be overwritten.
        std::swap(shown, Published);
        PublishedNew = false;
        done.World = true;
    }
    done.Error.swap(Error);
    return done;
}

void TStepper::SetBeforeStep(std::function<void()> hook)
{
    std::lock_guard lock(Mutex);
    BeforeStep = std::move(hook);
}

void TStepper::Loop()
{
    std::unique_lock lock(Mutex);
    for (;;) {
        Wake.wait(lock, [this] { return Quit || Asked || Continuous; });
        if (Quit)
            return;
        // Asked is cleared and Busy set under one lock, so Idle cannot see a gap between the
        // request and its step.
        Asked = false;
        Busy = true;
        Live.FoodGain = FoodGain;
        Live.WinPrize = WinPrize;
        Live.LostPrize = LostPrize;
        // The hook is copied under the lock and called without it, so a hook that blocks does not
        // hold up Take or Stop.
        const std::function<void()> hook = BeforeStep;
        lock.unlock();
        std::string failed;
        try {
            if (hook)
                hook();
            Flitters::StepPopulation(Live);
            const Flitters::TAverages averages = Flitters::Averages(Live);
            Engine::THistoryRow sample {};
            Sampler.Read(Live, sample);
            // Filled beside the published world, so the window's Take never waits for a copy.
            Spare = Live;
            lock.lock();
            std::swap(Spare, Published);
            PublishedNew = true;
            Finished.push_back(averages);
            FinishedSamples.push_back(sample);
            lock.unlock();
        } catch (const std::bad_alloc&) {
            failed = "out of memory for the world's step";
        } catch (const std::exception& e) {
            failed = e.what();
        }
        lock.lock();
        // Live may be half stepped now, so Failed refuses further requests until Load replaces it;
        // Published keeps the last finished world.
        if (!failed.empty()) {
            Error = failed;
            Failed = true;
            Asked = false;
            Continuous = false;
        }
        Busy = false;
        Settled.notify_all();
    }
}
