// Frames of the World View window on Qt's offscreen platform: a million flitters and a million
// food items in a 10000 x 10000 garden fitted in a 1600 x 1000 drawing area, with the world
// paused, and while another thread steps a second world of the same size without pause (as
// the main window steps a big world off the user-interface thread while showing the last
// finished one).
#include "WorldView.h"

#include <QCoreApplication>

#include "BigWorld.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

namespace {

const Flitters::TWorld& BigWorld()
{
    static const Flitters::TWorld world = MakeBigWorld(1);
    return world;
}

// A World View whose drawing area is 1600 x 1000 logical pixels, fitted.
struct TShownWorld {
    TfrmWorldView view;
    explicit TShownWorld(Render::TColouring colouring)
    {
        view.resize(1600, 1000);
        view.show();
        QCoreApplication::processEvents();
        const QSize area = view.DrawingArea()->size();
        view.resize(view.size() + QSize(1600, 1000) - area);
        QCoreApplication::processEvents();
        view.SetColouring(colouring);
        view.ShowWorld(BigWorld());
        QCoreApplication::processEvents();
    }
    void Frame() const
    {
        view.DrawingArea()->repaint();
        benchmark::DoNotOptimize(view.Picture().constBits());
    }
};

void Frames(benchmark::State& state, Render::TColouring colouring, bool running)
{
    TShownWorld shown(colouring);
    if (shown.view.DrawingArea()->size() != QSize(1600, 1000)) {
        state.SkipWithError("the drawing area is not 1600 x 1000");
        return;
    }
    std::atomic<bool> stop = false;
    std::atomic<int> steps = 0;
    std::thread stepper;
    Flitters::TWorld stepped;
    if (running) {
        stepped = BigWorld();
        stepper = std::thread([&] {
            while (!stop) {
                Flitters::StepPopulation(stepped);
                ++steps;
            }
        });
    }
    int shownSteps = 0;
    for (auto _ : state) {
        // Each finished step is shown, as the main window shows it.
        if (running && steps != shownSteps) {
            shownSteps = steps;
            shown.view.ShowWorld(BigWorld());
        }
        shown.Frame();
    }
    stop = true;
    if (stepper.joinable())
        stepper.join();
    state.counters["frames/s"]
        = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    if (running)
        state.counters["steps"] = double(steps.load());
}

void BM_PausedByKind(benchmark::State& state)
{
    Frames(state, {}, false);
}
BENCHMARK(BM_PausedByKind)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PausedByHealth(benchmark::State& state)
{
    Frames(state, { Render::TColourBy::Health, false }, false);
}
BENCHMARK(BM_PausedByHealth)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RunningByKind(benchmark::State& state)
{
    Frames(state, {}, true);
}
BENCHMARK(BM_RunningByKind)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_RunningByStrengthAdapted(benchmark::State& state)
{
    Frames(state, { Render::TColourBy::Strength, true }, true);
}
BENCHMARK(BM_RunningByStrengthAdapted)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

} // namespace
