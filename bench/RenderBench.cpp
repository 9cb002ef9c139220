// Frames of a million flitters and a million food items in a 10000 x 10000 garden: fitted in a
// 1600 x 1000 picture (a tenth of a pixel a cell), at one pixel a cell, zoomed to 32, and the
// whole garden stretched into the main window's 305 x 193.
#include "Renderer.h"

#include <benchmark/benchmark.h>

namespace {

const Flitters::TWorld& BigWorld()
{
    static const Flitters::TWorld world = [] {
        Flitters::TWorld w(1000000, 1000000);
        w.FieldWidth = 10000;
        w.FieldHeight = 10000;
        w.Random.Seed(12345);
        Flitters::InitPopulation(w);
        // A few steps, so ages and healths differ.
        for (int i = 0; i < 3; ++i)
            Flitters::StepPopulation(w);
        return w;
    }();
    return world;
}

void Frame(benchmark::State& state, const Render::TView& view, Render::TColouring colouring)
{
    const Flitters::TWorld& world = BigWorld();
    Render::TFrame frame(1600, 1000);
    Render::TRenderer renderer;
    for (auto _ : state) {
        renderer.Draw(world, view, colouring, frame.Ref());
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
BENCHMARK(BM_FittedByKind)->Unit(benchmark::kMillisecond);

void BM_FittedByHealth(benchmark::State& state)
{
    Frame(state, Fitted, { Render::TColourBy::Health, false });
}
BENCHMARK(BM_FittedByHealth)->Unit(benchmark::kMillisecond);

void BM_FittedByStrengthAdapted(benchmark::State& state)
{
    Frame(state, Fitted, { Render::TColourBy::Strength, true });
}
BENCHMARK(BM_FittedByStrengthAdapted)->Unit(benchmark::kMillisecond);

void BM_OnePixelACell(benchmark::State& state)
{
    Frame(state, { 4200, 4500, 1.0 }, { Render::TColourBy::Health, false });
}
BENCHMARK(BM_OnePixelACell)->Unit(benchmark::kMillisecond);

void BM_ThirtyTwoPixelsACell(benchmark::State& state)
{
    Frame(state, { 4975, 4984, 32.0 }, {});
}
BENCHMARK(BM_ThirtyTwoPixelsACell)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_WholeGardenInTheMainWindow)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
