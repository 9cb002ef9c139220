// Frames of a million flitters and a million food items in a 10000 x 10000 garden: fitted in a
// 1600 x 1000 picture (a tenth of a pixel a cell), at one pixel a cell, zoomed to 32, and the
// whole garden stretched into the main window's 305 x 193.
#include "BigWorld.h"
#include "Renderer.h"

#include <benchmark/benchmark.h>

namespace {

const Flitters::TWorld& BigWorld()
{
    static const Flitters::TWorld world = MakeBigWorld(3);
    return world;
}

// Frames of one view from a snapshot of the world, taken once, as the World View draws every
// frame of a shown step.
void Frame(benchmark::State& state, const Render::TView& view, Render::TColouring colouring,
    int threads = 0)
{
    const Flitters::TWorld& world = BigWorld();
    Render::TFrame frame(1600, 1000);
    Render::TRenderer renderer;
    if (threads > 0)
        renderer.SetThreads(threads);
    Render::TSnapshot snapshot;
    renderer.Take(world, colouring, Render::ScaleFor(world, colouring), snapshot);
    for (auto _ : state) {
        renderer.Draw(snapshot, view, frame.Ref());
        benchmark::DoNotOptimize(frame.At(800, 500));
    }
    state.counters["frames/s"]
        = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

const Render::TView Fitted = Render::FitView(10000, 10000, 1600, 1000);

void BM_FittedByKind(benchmark::State& state)
{
    Frame(state, Fitted, {});
}
BENCHMARK(BM_FittedByKind)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FittedByHealth(benchmark::State& state)
{
    Frame(state, Fitted, { Render::TColourBy::Health, false });
}
BENCHMARK(BM_FittedByHealth)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FittedByStrengthAdapted(benchmark::State& state)
{
    Frame(state, Fitted, { Render::TColourBy::Strength, true });
}
BENCHMARK(BM_FittedByStrengthAdapted)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same on 1, 2, 4 and 8 threads.
void BM_FittedByHealthOnThreads(benchmark::State& state)
{
    Frame(state, Fitted, { Render::TColourBy::Health, false }, int(state.range(0)));
}
BENCHMARK(BM_FittedByHealthOnThreads)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A snapshot of the world for a colouring, once a shown step.
void BM_TakeSnapshot(benchmark::State& state)
{
    Render::TRenderer renderer;
    Render::TSnapshot snapshot;
    const Render::TColouring colouring { Render::TColourBy::Health, false };
    for (auto _ : state)
        renderer.Take(BigWorld(), colouring, Render::FixedScale(colouring.By), snapshot);
}
BENCHMARK(BM_TakeSnapshot)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same by generation, read from the world's individuals, on the scale the world gives it.
void BM_TakeSnapshotByGeneration(benchmark::State& state)
{
    Render::TRenderer renderer;
    Render::TSnapshot snapshot;
    const Render::TColouring colouring { Render::TColourBy::Generation, false };
    const Render::TScale scale = Render::ScaleFor(BigWorld(), colouring);
    for (auto _ : state)
        renderer.Take(BigWorld(), colouring, scale, snapshot);
}
BENCHMARK(BM_TakeSnapshotByGeneration)->Unit(benchmark::kMillisecond)->UseRealTime();

// Straight from the world: the snapshot and the frame together.
void BM_FittedStraightFromTheWorld(benchmark::State& state)
{
    Render::TRenderer renderer;
    Render::TFrame frame(1600, 1000);
    const Render::TColouring colouring { Render::TColourBy::Health, false };
    for (auto _ : state) {
        renderer.Draw(BigWorld(), Fitted, colouring, frame.Ref());
        benchmark::DoNotOptimize(frame.At(800, 500));
    }
}
BENCHMARK(BM_FittedStraightFromTheWorld)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OnePixelACell(benchmark::State& state)
{
    Frame(state, { 4200, 4500, 1.0 }, { Render::TColourBy::Health, false });
}
BENCHMARK(BM_OnePixelACell)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ThirtyTwoPixelsACell(benchmark::State& state)
{
    Frame(state, { 4975, 4984, 32.0 }, {});
}
BENCHMARK(BM_ThirtyTwoPixelsACell)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WholeGardenInTheMainWindow(benchmark::State& state)
{
    const Flitters::TWorld& world = BigWorld();
    Render::TFrame frame(305, 193);
    Render::TRenderer renderer;
    for (auto _ : state) {
        renderer.DrawWhole(world, frame.Ref());
        benchmark::DoNotOptimize(frame.At(150, 90));
    }
}
BENCHMARK(BM_WholeGardenInTheMainWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
