// One full refresh of the main window (garden, averages and bests, three charts) on Qt's
// offscreen platform, alone and with the repaint it causes; and one whole timer tick.
#include "Main.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

// A window some way into a seeded run, so the charts are full and the population mixed.
struct TRunningWindow {
    TfrmMain frm;
    TRunningWindow()
    {
        frm.show();
        frm.World().Random.Seed(12345);
        frm.btnResetClick();
        frm.StepTimer().stop(); // the benchmark drives the steps
        for (int i = 0; i < 600; ++i)
            frm.StepTimerTimer();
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
        w.frm.StepTimerTimer();
}
BENCHMARK(BM_Tick);

} // namespace
