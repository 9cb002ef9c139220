// The main of the benchmarks that show windows: Qt's offscreen platform, then Google Benchmark.
#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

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
