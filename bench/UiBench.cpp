// One full refresh of the main window (garden, averages and bests, three charts) on Qt's
// offscreen platform, alone and with the repaint it causes; and one whole timer tick.
#include "Main.h"

#include <QApplication>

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

// The offscreen platform says on every window shown that it cannot do some things a desktop
// does (size hints, raising); those lines say nothing about the figures. Everything else
// goes to Qt's own handler.
QtMessageHandler QtHandler = nullptr;

void DropPlatformNotes(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (!text.startsWith(QLatin1String("This plugin does not support ")))
        QtHandler(type, context, text);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QtHandler = qInstallMessageHandler(DropPlatformNotes);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
