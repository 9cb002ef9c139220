#include "CsvRows.h"

#include "NumberText.h"

#include <algorithm>
#include <bit>

namespace Engine::Csv {

std::string Header(const std::vector<std::string>& columns, bool keyed, bool countsKeyed)
{
    std::string line;
    TRun names;
    names.CountsKeyed = countsKeyed;
    if (keyed)
        for (const TKey& key : KeysOf(names)) {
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

namespace {

    // Keys, then the values; a real that has the same bits as the one last written in its column
    // of `last` (when given, one per value) is copied from there instead of written anew.
    [[gnu::flatten]] void AppendLine(std::string& out, std::string_view keys,
        std::span<const TValue> values, TRowWriter::TLastReal* last)
    {
        if (!keys.empty())
            out += keys;
        // Rows are written every step: the numbers are put together on the stack and appended
        // in one piece (or a few, for a very long row).
        char row[1024];
        char* end = row;
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (end + MaxNumberChars + 1 > row + sizeof row) {
                out.append(row, static_cast<std::size_t>(end - row));
                end = row;
            }
            const TValue& value = values[i];
            if (const auto* whole = std::get_if<std::int64_t>(&value)) {
                end = WriteWhole(end, *whole);
            } else if (!last) {
                end = WriteReal(end, std::get<double>(value));
            } else {
                TRowWriter::TLastReal& seen = last[i];
                const auto bits = std::bit_cast<std::uint64_t>(std::get<double>(value));
                if (!seen.Size || seen.Bits != bits) {
                    seen.Bits = bits;
                    seen.Size = static_cast<std::uint8_t>(
                        WriteReal(seen.Text, std::get<double>(value)) - seen.Text);
                }
                end = std::copy_n(seen.Text, seen.Size, end);
            }
            *end++ = ',';
        }
        out.append(row, static_cast<std::size_t>(end - row));
        // The comma after the last field (a key's, when there are no values) ends the line
        // instead.
        if (!out.empty() && out.back() == ',' && (!values.empty() || !keys.empty()))
            out.back() = '\n';
        else
            out += '\n';
    }

} // namespace

void AppendRow(std::string& out, std::string_view keys, std::span<const TValue> values)
{
    AppendLine(out, keys, values, nullptr);
}

void TRowWriter::Append(std::string& out, std::string_view keys, std::span<const TValue> values)
{
    if (Last.size() != values.size())
        Last.assign(values.size(), {});
    AppendLine(out, keys, values, Last.data());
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
