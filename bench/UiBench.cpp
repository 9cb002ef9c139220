// One full refresh of the main window (garden, averages and bests, three charts) on Qt's
// offscreen platform, alone and with the repaint it causes; and one whole timer tick.
#include "Main.h"

#include <QApplication>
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

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
