#include "RunRows.h"

#include "CsvRows.h"
#include "JsonLinesRows.h"

namespace Engine {

std::string TRunRows::Header(const TRunConfig& config, const TPlan& plan)
{
    switch (config.Report) {
    case TReport::Rows:
        return Csv::Header(TObservation::DefaultColumns(), plan.Keyed(), config.CountsKeyed());
    case TReport::Trace:
        return {};
    case TReport::Summary:
        return Csv::Header(TSummary().Names(), true, config.CountsKeyed());
    }
    return {};
}

TRunRows::TRunRows(const TRunConfig& config, const TPlan& plan, const TRun& run)
    : Report(config.Report), Every(config.Every), Steps(config.Steps)
{
    if (Report == TReport::Summary)
        Csv::AppendKeys(Keys, run);
    else if (plan.Keyed())
        (Report == TReport::Trace ? JsonLines::AppendKeys : Csv::AppendKeys)(Keys, run);
}

void TRunRows::AppendRow(const Flitters::TWorld& world, std::uint64_t step, std::string& out)
{
    if (Report == TReport::Trace) {
        JsonLines::AppendWorld(out, world, step, Keys);
        return;
    }
    Observation.Take(world, step, Values);
    Csv::AppendRow(out, Keys, Values);
}

void TRunRows::Start(const Flitters::TWorld& world, std::string& out)
{
    if (Report == TReport::Summary) {
        Summary.Start(world);
        return;
    }
    Observation.Start(world);
    AppendRow(world, 0, out);
}

void TRunRows::Stepped(const Flitters::TWorld& world, std::uint64_t step, std::string& out)
{
    if (Report == TReport::Summary) {
        Summary.Stepped(world);
        return;
    }
    Observation.Stepped(world);
    if (step % Every == 0)
        AppendRow(world, step, out);
}

void TRunRows::Finish(const Flitters::TWorld& world, std::string& out)
{
    if (Report != TReport::Summary)
        return;
    Summary.Take(world, Steps, Values);
    Csv::AppendRow(out, Keys, Values);
}

} // namespace Engine
