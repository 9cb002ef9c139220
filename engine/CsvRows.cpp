#include "CsvRows.h"

#include "NumberText.h"

namespace Engine::Csv {

std::string Header(const std::vector<std::string>& columns, bool keyed)
{
    std::string line;
    if (keyed)
        for (const TKey& key : KeysOf(TRun {})) {
            line += key.Name;
            line += ',';
        }
    for (const std::string& column : columns) {
        line += column;
        line += ',';
    }
    if (!line.empty())
        line.pop_back();
    line += '\n';
    return line;
}

void AppendKeys(std::string& out, const TRun& run)
{
    for (const TKey& key : KeysOf(run)) {
        AppendWhole(out, key.Value);
        out += ',';
    }
}

void AppendRow(std::string& out, std::string_view keys, std::span<const TValue> values)
{
    out += keys;
    // Rows are written every step: the numbers go straight into room made for them at once.
    const std::size_t start = out.size();
    out.resize(start + values.size() * (MaxNumberChars + 1) + 1);
    char* const begin = out.data() + start;
    char* end = begin;
    for (const TValue& value : values) {
        end = std::holds_alternative<double>(value)
            ? WriteReal(end, std::get<double>(value))
            : WriteWhole(end, std::get<std::int64_t>(value));
        *end++ = ',';
    }
    if (end == begin)
        ++end;
    end[-1] = '\n';
    out.resize(start + static_cast<std::size_t>(end - begin));
}

const std::vector<std::string>& AgentColumns()
{
    static const std::vector<std::string> columns { "step", "flitter", "x", "y", "health", "age",
        "strength", "food_pull", "centre_pull" };
    return columns;
}

void AppendAgentRows(
    std::string& out, std::string_view keys, const Flitters::TWorld& world, std::uint64_t step)
{
    char lead[MaxNumberChars + 1];
    char* const leadEnd = WriteWhole(lead, static_cast<std::int64_t>(step));
    *leadEnd = ',';
    std::int64_t number = 0;
    for (const auto& f : world.Population) {
        out += keys;
        out.append(lead, static_cast<std::size_t>(leadEnd + 1 - lead));
        char row[8 * (MaxNumberChars + 1)];
        char* end = WriteWhole(row, ++number);
        for (const std::int64_t v : { f.X, f.Y, f.Health, f.Age }) {
            *end++ = ',';
            end = WriteWhole(end, v);
        }
        for (const double v : { f.Strength, f.FoodPull, f.CentrePull }) {
            *end++ = ',';
            end = WriteReal(end, v);
        }
        *end++ = '\n';
        out.append(row, static_cast<std::size_t>(end - row));
    }
}

} // namespace Engine::Csv
