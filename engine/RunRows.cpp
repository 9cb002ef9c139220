#include "RunRows.h"

#include <algorithm>

#include "CsvRows.h"
#include "JsonLinesRows.h"

namespace Engine {

namespace {

    // The chosen columns, or the default ones.
    const std::vector<std::string>& Or(
        const std::vector<std::string>& chosen, const std::vector<std::string>& otherwise)
    {
        return chosen.empty() ? otherwise : chosen;
    }

} // namespace

std::string TRunRows::Header(const TRunConfig& config, const TPlan& plan)
{
    switch (config.Report) {
    case TReport::Rows:
        return Csv::Header(
            Or(config.Columns, TObservation::DefaultColumns()), plan.Keyed(), config.Keyed());
    case TReport::Trace:
        return {};
    case TReport::Summary:
        return Csv::Header(TSummary(Or(config.Columns, TSummary::DefaultColumns())).Names(), true,
            config.Keyed());
    case TReport::Agents:
        return Csv::Header(Csv::AgentColumns(), plan.Keyed(), config.Keyed());
    }
    return {};
}

std::size_t TRunRows::ReportBytes(const TRunConfig& config)
{
    // The longest forms: 11 characters a 32-bit number, 24 a real, 20 a step, and the keys
    // (the seven of a run and the five knobs').
    constexpr std::size_t keys = 7 * (12 + 21) + 5 * (12 + 25);
    const auto flitters = static_cast<std::size_t>(std::max(config.MostFlitters(), 0));
    const auto food = static_cast<std::size_t>(std::max(config.MostFood(), 0));
    switch (config.Report) {
    case TReport::Trace:
        return 512 + keys + 200 * flitters + 64 * food;
    case TReport::Agents: {
        // ... and an id and a generation, 20 digits each.
        constexpr std::size_t row = keys + 20 + 8 + std::size_t { 4 } * 12 + std::size_t { 3 } * 25
            + std::size_t { 2 } * 21;
        return flitters * row;
    }
    case TReport::Rows:
    case TReport::Summary:
        break;
    }
    return 4096;
}

TRunRows::TRunRows(const TRunConfig& config, const TPlan& plan, const TRun& run)
    : Report(config.Report), Origin(StartStep(config)), Every(config.Every), UntilRow(config.Every),
      Steps(config.Steps),
      Observation(Report == TReport::Rows ? Or(config.Columns, TObservation::DefaultColumns())
                                          : std::vector<std::string> {}),
      Summary(Report == TReport::Summary ? Or(config.Columns, TSummary::DefaultColumns())
                                         : std::vector<std::string> {})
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
    if (Report == TReport::Agents) {
        Csv::AppendAgentRows(out, Keys, world, step);
        return;
    }
    Observation.TakeRaw(world, step, Raw);
    Rows.Append(out, Keys, Observation, Raw);
}

void TRunRows::Start(const Flitters::TWorld& world, std::string& out)
{
    if (Report == TReport::Summary) {
        Summary.Start(world);
        return;
    }
    Observation.Start(world);
    AppendRow(world, Origin, out);
}

void TRunRows::Finish(const Flitters::TWorld& world, std::string& out)
{
    if (Report != TReport::Summary)
        return;
    Summary.Take(world, Origin + Steps, Values);
    Csv::AppendRow(out, Keys, Values);
}

} // namespace Engine
