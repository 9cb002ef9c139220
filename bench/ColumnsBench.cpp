// What the chosen columns cost: one run of the full garden stepped with a row after every step,
// with the default columns against all of them, side by side with the same run writing
// no rows at all. Items are steps.
#include "Columns.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int RunSteps = 1000;

Flitters::TWorld FullGarden()
{
    Flitters::TWorld w;
    w.Random.Seed(7);
    w.FieldWidth = 305;
    w.FieldHeight = 193;
    w.FoodGain = 20;
    w.WinPrize = 10;
    w.LostPrize = -10;
    Flitters::InitPopulation(w);
    return w;
}

const char* const AllNames
    = "step,step_count,avg_age,avg_health,life_level,min_health,max_health,min_age,max_age,"
      "mean_strength,sd_strength,mean_food_pull,sd_food_pull,mean_centre_pull,sd_centre_pull,"
      "food_centre_x,food_centre_y,births,meals,contests,regrown";

// Arg 0: no rows; 1: the default columns; 2: all columns.
void BM_RunWithRows(benchmark::State& state)
{
    const auto which = state.range(0);
    const Engine::TColumns columns = which == 2 ? Engine::TColumns::Parse("--columns", AllNames)
                                                : Engine::TColumns::RowDefault();
    std::string rows;
    for (auto _ : state) {
        Flitters::TWorld w = FullGarden();
        Engine::TReporter reporter(columns);
        rows.clear();
        if (which)
            reporter.AppendRow(rows, w, 0);
        for (std::uint64_t step = 1; step <= RunSteps; ++step) {
            Flitters::StepPopulation(w);
            if (which) {
                reporter.Stepped(w);
                reporter.AppendRow(rows, w, step);
            }
        }
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * RunSteps);
}
BENCHMARK(BM_RunWithRows)
    ->ArgName("columns")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond);

} // namespace
