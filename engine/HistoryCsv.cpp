/*
 * Turns each stretch of a history into one CSV line. The Columns table drives both the header and
 * the rows, and FoldOf picks which figure of a span stands for a bucket. Lines are built in one
 * reused string and then handed to the stream.
 */
#include "HistoryCsv.h"

#include "NumberText.h"

#include <cmath>
#include <utility>

namespace Engine {

namespace {

    enum class TFold { Mean, Total, Highest };

    using C = THistoryColumn;
    // The order here is the order in the file, not that of THistoryColumn. Header and rows both
    // walk this table, so a column added or moved here changes both together.
    const std::pair<const char*, C> Columns[] = {
        { "avg_age", C::AvgAge },
        { "avg_health", C::AvgHealth },
        { "life_level", C::LifeLevel },
        { "mean_strength", C::MeanStrength },
        { "sd_strength", C::SdStrength },
        { "mean_food_pull", C::MeanFoodPull },
        { "sd_food_pull", C::SdFoodPull },
        { "mean_centre_pull", C::MeanCentrePull },
        { "sd_centre_pull", C::SdCentrePull },
        { "births", C::Births },
        { "meals", C::Meals },
        { "contests", C::Contests },
        { "mean_generation", C::MeanGeneration },
        { "best_age", C::BestAge },
        { "best_health", C::BestHealth },
        { "best_life_level", C::BestLifeLevel },
    };

    TFold FoldOf(C column)
    {
        switch (column) {
        case C::Births:
        case C::Meals:
        case C::Contests:
            return TFold::Total;
        case C::BestAge:
        case C::BestHealth:
        case C::BestLifeLevel:
            return TFold::Highest;
        // A new column is averaged unless it gets a case above.
        default:
            return TFold::Mean;
        }
    }

} // namespace

std::string HistoryCsvHeader()
{
    std::string header = "step";
    for (const auto& [name, column] : Columns) {
        header += ',';
        header += name;
    }
    header += ",row_steps";
    return header;
}

void WriteHistoryCsv(const THistory& history, std::ostream& out)
{
    out << HistoryCsvHeader() << '\n';
    std::string line;
    for (std::size_t i = 0; i < history.Count(); ++i) {
        line.clear();
        // A stretch covers the same steps in every column, so any column would do here.
        const std::uint64_t steps = history.Span(i, C::AvgAge).Steps();
        AppendWhole(line, std::int64_t(history.Span(i, C::AvgAge).Last));
        for (const auto& [name, column] : Columns) {
            line += ',';
            const THistorySpan s = history.Span(i, column);
            // The comma is already written, so skipping the number leaves an empty field and later
            // columns keep their places.
            if (std::isnan(s.Mean))
                continue;
            // For three steps with 2, 0 and 1 births the row says 3. For a single step the mean,
            // total and highest are the same number.
            switch (FoldOf(column)) {
            case TFold::Mean:
                AppendReal(line, s.Mean);
                break;
            case TFold::Total:
                AppendReal(line, s.Total);
                break;
            case TFold::Highest:
                AppendReal(line, s.Max);
                break;
            }
        }
        line += ',';
        AppendWhole(line, std::int64_t(steps));
        line += '\n';
        out << line;
    }
}

} // namespace Engine
