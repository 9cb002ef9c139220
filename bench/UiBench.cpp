// One full refresh of the main window (garden, averages and bests, three charts) on Qt's
// offscreen platform, alone and with the repaint it causes; one whole timer tick; the steps
// a second of the window at Fastest against the model's own, as the runner steps it; and the
// window's answer to an event while a world of a million flitters runs on its own thread;
// the same at Fastest with the Evolution Charts open, the run's history per step, and one
// drawing of the charts.
#include "DefaultWorld.h"
#include "EvolutionCharts.h"
#include "Main.h"
#include "Stepper.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMetaMethod>
#include <QPushButton>

#include <benchmark/benchmark.h>

namespace {

// One tick of the window's step timer, as its timeout delivers it.
void Tick(TfrmMain& frm)
{
    static const QMetaMethod timeout = QMetaMethod::fromSignal(&QTimer::timeout);
    timeout.invoke(&frm.StepTimer(), Qt::DirectConnection);
}

// A window some way into a seeded run, so the charts are full and the population mixed.
struct TRunningWindow {
    TfrmMain frm;
    TRunningWindow()
    {
        frm.show();
        frm.World().Random.Seed(12345);
        frm.findChild<QPushButton*>("btnReset")->click();
        frm.StepTimer().stop(); // the benchmark drives the steps
        for (int i = 0; i < 600; ++i)
            Tick(frm);
        QCoreApplication::processEvents();
    }
};

void BM_FormPaint(benchmark::State& state)
{
    TRunningWindow w;
    for (auto _ : state)
        w.frm.FormPaint();
}
BENCHMARK(BM_FormPaint);

void BM_FormPaintAndRepaint(benchmark::State& state)
{
    TRunningWindow w;
    for (auto _ : state) {
        w.frm.FormPaint();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_FormPaintAndRepaint);

void BM_Tick(benchmark::State& state)
{
    TRunningWindow w;
    for (auto _ : state)
        Tick(w.frm);
}
BENCHMARK(BM_Tick);

// The window at Fastest in its own event loop, frames and all: each iteration is one pass of
// the loop, which runs a run of steps when the step timer is due and shows a frame when the
// frame timer is (and, with the Evolution Charts open, draws the charts when theirs is).
void FastestSteps(benchmark::State& state, bool charts)
{
    TRunningWindow w;
    if (charts)
        w.frm.mniEvolutionChartsClick();
    w.frm.SetSpeed(TfrmMain::TSpeed::Fastest);
    w.frm.StepTimer().start();
    std::uint64_t frames = 0;
    QObject::connect(&w.frm.FrameTimer(), &QTimer::timeout, [&] { ++frames; });
    const std::uint64_t before = w.frm.Steps();
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    const double seconds = double(clock.nsecsElapsed()) * 1e-9;
    state.counters["steps_per_s"] = double(w.frm.Steps() - before) / seconds;
    state.counters["frames_per_s"] = double(frames) / seconds;
    state.counters["history_steps"] = double(w.frm.History().StepCount());
}
void BM_FastestSteps(benchmark::State& state)
{
    FastestSteps(state, false);
}
BENCHMARK(BM_FastestSteps)->Unit(benchmark::kMillisecond)->MinTime(2.0);
void BM_FastestStepsChartsOpen(benchmark::State& state)
{
    FastestSteps(state, true);
}
BENCHMARK(BM_FastestStepsChartsOpen)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// What the run's history costs a step of the default world: the model's step, then the
// sampler's reading and the history's row, as the window does it.
void BM_ModelStepsWithHistory(benchmark::State& state)
{
    Flitters::TWorld world = DefaultWorld(12345);
    Engine::THistory history;
    Engine::THistorySampler sampler;
    std::uint64_t step = 0;
    for (auto _ : state) {
        Flitters::StepPopulation(world);
        Engine::THistoryRow row {};
        sampler.Read(world, row);
        history.Add(++step, row);
    }
    state.counters["steps_per_s"] = benchmark::Counter(double(state.iterations()),
        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ModelStepsWithHistory);

// The stepping thread's reading of a step with births in a world of a million flitters and
// a million food items (the whole O(N) walk), beside one step of that world (step_ms).
void BM_SamplerReadAMillion(benchmark::State& state)
{
    Flitters::TWorld world(1000000, 1000000);
    world.Random.Seed(1);
    world.FieldWidth = 10000;
    world.FieldHeight = 10000;
    world.WinPrize = 10;
    world.LostPrize = -10;
    Flitters::InitPopulation(world);
    QElapsedTimer clock;
    clock.start();
    Flitters::StepPopulation(world);
    state.counters["step_ms"] = double(clock.nsecsElapsed()) * 1e-6;
    Engine::THistorySampler sampler;
    Engine::THistoryRow row {};
    for (auto _ : state) {
        sampler.Reset(); // read in full, as after a step with a birth
        sampler.Read(world, row);
        benchmark::DoNotOptimize(row);
    }
}
BENCHMARK(BM_SamplerReadAMillion)->Unit(benchmark::kMillisecond);

// One drawing of the Evolution Charts (every plot and histogram made from the history and
// painted) after a run long enough to fill the buckets.
void BM_ChartsRefresh(benchmark::State& state)
{
    TRunningWindow w;
    w.frm.SetSpeed(TfrmMain::TSpeed::Fastest);
    w.frm.StepTimer().start();
    for (int i = 0; i < 250; ++i) // 8 ms of steps each: over a million steps
        Tick(w.frm);
    w.frm.btnStartStopClick(); // paused: the charts stay on these steps
    w.frm.mniEvolutionChartsClick();
    QWidget* charts = w.frm.EvolutionCharts();
    QCoreApplication::processEvents(); // shown and exposed: repaint paints
    for (auto _ : state) {
        w.frm.EvolutionCharts()->Refresh();
        charts->repaint();
    }
    state.counters["history_steps"] = double(w.frm.History().StepCount());
    state.counters["history_rows"] = double(w.frm.History().Count());
}
BENCHMARK(BM_ChartsRefresh)->Unit(benchmark::kMillisecond);

// The runner's steps on the same world: the model alone, nothing else done per step.
void BM_ModelSteps(benchmark::State& state)
{
    Flitters::TWorld world = DefaultWorld(12345);
    for (auto _ : state)
        Flitters::StepPopulation(world);
    state.counters["steps_per_s"] = benchmark::Counter(double(state.iterations()),
        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ModelSteps);

// A world of a million flitters and a million food items in 10000 x 10000 cells running at
// Fastest on its own thread, the World View open: each iteration is one pass of the event
// loop, which is as long as the window takes to answer an event (a frame when one is due:
// the finished step taken, the garden scaled and the World View drawn). max_ms is the
// longest pass.
void BM_AnswerWhileAMillionRun(benchmark::State& state)
{
    TfrmMain frm;
    frm.show();
    TWorldSettings settings;
    settings.Width = 10000;
    settings.Height = 10000;
    settings.Flitters = 1000000;
    settings.Food = 1000000;
    settings.Seed = 1;
    if (!frm.NewWorld(settings)) {
        state.SkipWithError("the world could not be set up");
        return;
    }
    frm.SetSpeed(TfrmMain::TSpeed::Fastest);
    frm.mniWorldViewClick();
    QCoreApplication::processEvents();
    const std::uint64_t before = frm.Steps();
    double longest = 0;
    QElapsedTimer total;
    total.start();
    for (auto _ : state) {
        QElapsedTimer pass;
        pass.start();
        QCoreApplication::postEvent(&frm, new QEvent(QEvent::User));
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        longest = std::max(longest, double(pass.nsecsElapsed()) * 1e-6);
    }
    state.counters["max_ms"] = longest;
    state.counters["steps_per_s"] = double(frm.Steps() - before) / (double(total.nsecsElapsed()) * 1e-9);
    frm.btnStartStopClick();
    frm.Settle();
}
BENCHMARK(BM_AnswerWhileAMillionRun)->Unit(benchmark::kMillisecond)->MinTime(5.0);

} // namespace
