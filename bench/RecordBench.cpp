// Recording the World View through ffmpeg on Qt's offscreen platform: the default world (20
// flitters, 30 food items, 305 x 193) in a 640 x 400 drawing area, one frame a step, as
// frames written a second (each a step of the world, its frame drawn and handed to ffmpeg),
// to MP4 (H.264) and WebM. Run it beside a load on the other cores (for instance
// `stress-ng --cpu 12`) for the figure with the machine busy.
#include "DefaultWorld.h"
#include "WorldView.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void Recording(benchmark::State& state, const char* suffix)
{
    Flitters::TWorld world = DefaultWorld(2024);

    TfrmWorldView view;
    view.resize(640, 400);
    view.show();
    QCoreApplication::processEvents();
    view.resize(view.size() + QSize(640, 400) - view.DrawingArea()->size());
    QCoreApplication::processEvents();
    if (view.DrawingArea()->size() != QSize(640, 400)) {
        state.SkipWithError("the drawing area is not 640 x 400");
        return;
    }
    view.ShowWorld(world);
    const QTemporaryDir dir;
    const QString message
        = view.StartRecording({ dir.filePath(QStringLiteral("bench.") + suffix), 1, 60 });
    if (!message.isEmpty()) {
        state.SkipWithError(message.toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        Flitters::StepPopulation(world);
        view.ShowWorld(world);
    }
    const std::uint64_t frames = view.RecordedFrames();
    // Finishing waits for ffmpeg to take in the frames still in the pipe: part of the cost.
    const QString finished = view.StopRecording();
    if (!finished.isEmpty())
        state.SkipWithError(finished.toStdString().c_str());
    state.SetItemsProcessed(std::int64_t(frames));
    state.counters["frames_per_second"]
        = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK_CAPTURE(Recording, Mp4, "mp4")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Recording, WebM, "webm")->Unit(benchmark::kMillisecond)->UseRealTime();
