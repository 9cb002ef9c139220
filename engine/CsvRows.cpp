#include "CsvRows.h"

#include "NumberText.h"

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

void AppendRow(std::string& out, std::string_view keys, std::span<const TValue> values)
{
    if (!keys.empty())
        out += keys;
    // Rows are written every step: the numbers are put together on the stack and appended in
    // one piece (or a few, for a very long row).
    char row[1024];
    char* end = row;
    for (const TValue& value : values) {
        if (end + MaxNumberChars + 1 > row + sizeof row) {
            out.append(row, static_cast<std::size_t>(end - row));
            end = row;
        }
        if (const auto* whole = std::get_if<std::int64_t>(&value))
            end = WriteWhole(end, *whole);
        else
            end = WriteReal(end, std::get<double>(value));
        *end++ = ',';
    }
    out.append(row, static_cast<std::size_t>(end - row));
    // The comma after the last field (a key's, when there are no values) ends the line instead.
    if (!out.empty() && out.back() == ',' && (!values.empty() || !keys.empty()))
        out.back() = '\n';
    else
        out += '\n';
}

} // namespace Engine::Csv
