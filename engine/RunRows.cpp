/*
 * Turns the worlds of one run into report text, in a form fixed by the configured report. The
 * constructor builds the run's keys once, and the rows reuse that text as their prefix. Start
 * comes first, then Stepped after every step, then Finish: a summary only gathers until Finish
 * writes its single row, while the other reports write at Start and at intervals. The static size
 * functions feed the scheduler's estimate of memory per worker.
 */
#include "RunRows.h"

#include <algorithm>
#include <utility>

#include "CsvRows.h"
#include "JsonLinesRows.h"

namespace Engine {

namespace {

    // The chosen columns, or the default ones.
    const std::vector<std::string>& Or(
        const std::vector<std::string>& chosen, const std::vector<std::string>& otherwise)
    {
        // The result refers to one of the arguments, so it must be used before a temporary default
        // is destroyed.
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
        // Keys are always on here, whatever the plan says, to match the constructor, which always
        // fills them for a summary.
        return Csv::Header(TSummary(Or(config.Columns, TSummary::DefaultColumns())).Names(), true,
            config.Keyed());
    case TReport::Agents:
        return Csv::Header(Csv::AgentColumns(), plan.Keyed(), config.Keyed());
    }
    return {};
}

std::size_t TRunRows::ReportBytes(const TRunConfig& config, std::size_t pieceBytes)
{
    // The longest forms: 11 characters a 32-bit number, 24 a real, 20 a step, and the keys
    // (the seven of a run and the five knobs').
    constexpr std::size_t keys = 7 * (12 + 21) + 5 * (12 + 25);
    // Clamped first, since a negative count would turn into a huge size.
    const auto flitters = static_cast<std::size_t>(std::max(config.MostFlitters(), 0));
    const auto food = static_cast<std::size_t>(std::max(config.MostFood(), 0));
    switch (config.Report) {
    case TReport::Trace:
        // With 100 flitters and 50 food: 512 + 416 + 20000 + 3200 = 24128 bytes.
        return 512 + keys + 200 * flitters + 64 * food;
    case TReport::Agents: {
        // Rows are handed on once a piece is reached, and are appended a block at a time.
        static_assert(Csv::AgentBlockBytes
                >= 2 * (keys + 8 * (MaxNumberChars + 1) + 71 + 3 * (MaxNumberChars + 1)),
            "a block holds the longest row twice");
        return pieceBytes + Csv::AgentBlockBytes;
    }
    case TReport::Rows:
    case TReport::Summary:
        break;
    }
    return 4096;
}

std::size_t TRunRows::KeptBytes(const TRunConfig& config)
{
    if (config.Report != TReport::Agents)
        return 0;
    return Csv::TAgentWriter::KeptBytes(
        static_cast<std::size_t>(std::max(config.MostFlitters(), 0)));
}

// Report must stay declared before Observation and Summary, whose initialisers read it.
TRunRows::TRunRows(const TRunConfig& config, const TPlan& plan, const TRun& run, TRowPieces pieces)
    : Report(config.Report), Origin(StartStep(config)), Every(config.Every), UntilRow(config.Every),
      Steps(config.Steps),
      Observation(Report == TReport::Rows ? Or(config.Columns, TObservation::DefaultColumns())
                                          : std::vector<std::string> {}),
      Summary(Report == TReport::Summary ? Or(config.Columns, TSummary::DefaultColumns())
                                         : std::vector<std::string> {}),
      Pieces(std::move(pieces))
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
        Agents.Append(out, Keys, world, step, Pieces);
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
    // Written outside the countdown, so with Every 10 and origin 0 the rows fall at 0, 10, 20.
    AppendRow(world, Origin, out);
}

void TRunRows::Finish(const Flitters::TWorld& world, std::string& out)
{
    // The other reports add no closing row: 25 steps with Every 10 end at the row for 20.
    if (Report != TReport::Summary)
        return;
    Summary.Take(world, Origin + Steps, Values);
    Csv::AppendRow(out, Keys, Values);
}

} // namespace Engine
