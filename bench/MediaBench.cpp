// What the runner's --video costs beside the steps it records: a million flitters and a
// million food items in a 10000 x 10000 garden drawn into 1600 x 1000 frames and recorded
// through the real ffmpeg (H.264), a step of that world, PNG frames, and the default world
// recorded at 640 x 400 one frame a step.
#include "BigWorld.h"
#include "DefaultWorld.h"
#include "Picture.h"
#include "Png.h"
#include "Program.h"
#include "Video.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

Flitters::TWorld& BigWorld()
{
    static Flitters::TWorld world = MakeBigWorld(0);
    return world;
}

// A video file under the temporary folder, removed afterwards.
class TScratchVideo {
public:
    TScratchVideo()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "aflitters-bench-XXXXXX")
                                  .string();
        if (::mkdtemp(pattern.data()))
            Dir = pattern;
    }
    ~TScratchVideo()
    {
        if (!Dir.empty())
            std::filesystem::remove_all(Dir);
    }
    TScratchVideo(const TScratchVideo&) = delete;
    TScratchVideo& operator=(const TScratchVideo&) = delete;
    std::string Path(const char* name) const { return Dir + "/" + name; }

private:
    std::string Dir;
};

const Media::TPicture BigPicture { 1600, 1000, {}, {} };

// A step of the big world: what a frame is set beside.
void BM_StepBigWorld(benchmark::State& state)
{
    Flitters::TWorld& world = BigWorld();
    for (auto _ : state)
        Flitters::StepPopulation(world);
    state.counters["s/step"] = benchmark::Counter(
        double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StepBigWorld)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// Drawing a frame alone.
void BM_DrawBigFrame(benchmark::State& state)
{
    const Flitters::TWorld& world = BigWorld();
    Render::TRenderer renderer;
    Render::TFrame frame;
    for (auto _ : state) {
        Media::DrawPicture(renderer, world, BigPicture, frame);
        benchmark::DoNotOptimize(frame.At(800, 500));
    }
}
BENCHMARK(BM_DrawBigFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Frames drawn and recorded, ffmpeg started and finished with each recording of 30 frames
// (or 30 PNG files written): what --video or --frames adds to each recorded step. The world
// steps between frames, outside the timing, so that the frames differ as a recording's do.
void RecordBig(benchmark::State& state, bool png)
{
    const auto ffmpeg = Media::FindProgram("ffmpeg");
    if (!png && !ffmpeg) {
        state.SkipWithError("no ffmpeg on PATH");
        return;
    }
    constexpr int Frames = 30;
    Flitters::TWorld& world = BigWorld();
    const TScratchVideo scratch;
    Render::TRenderer renderer;
    Render::TFrame frame;
    for (auto _ : state) {
        std::optional<Media::TVideo> video;
        if (!png)
            video.emplace(scratch.Path("big.mp4"),
                Media::TVideoSettings { 1600, 1000, 25, false }, *ffmpeg);
        for (int n = 0; n < Frames; ++n) {
            Media::DrawPicture(renderer, world, BigPicture, frame);
            if (video)
                video->Add(frame);
            else
                Media::WritePng(scratch.Path("frame.png"), frame);
            state.PauseTiming();
            Flitters::StepPopulation(world);
            state.ResumeTiming();
        }
        if (video)
            video->Finish();
    }
    state.counters["s/frame"] = benchmark::Counter(double(state.iterations()) * Frames,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_VideoBigFrame(benchmark::State& state)
{
    RecordBig(state, false);
}
BENCHMARK(BM_VideoBigFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_PngBigFrame(benchmark::State& state)
{
    RecordBig(state, true);
}
BENCHMARK(BM_PngBigFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The default world stepped and recorded at 640 x 400, a frame a step, finished at the end:
// the frames a second a recording writes.
void BM_VideoDefaultWorld(benchmark::State& state)
{
    const auto ffmpeg = Media::FindProgram("ffmpeg");
    if (!ffmpeg) {
        state.SkipWithError("no ffmpeg on PATH");
        return;
    }
    const TScratchVideo scratch;
    Flitters::TWorld world = DefaultWorld(7);
    const Media::TPicture picture { 640, 400, {}, {} };
    Render::TRenderer renderer;
    Render::TFrame frame;
    std::uint64_t frames = 0;
    for (auto _ : state) {
        Media::TVideo video(scratch.Path("default.mp4"), { 640, 400, 25, false }, *ffmpeg);
        for (int i = 0; i < 500; ++i) {
            Flitters::StepPopulation(world);
            Media::DrawPicture(renderer, world, picture, frame);
            video.Add(frame);
        }
        video.Finish();
        frames += 500;
    }
    state.counters["frames/s"]
        = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VideoDefaultWorld)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
