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

} // namespace Engine::Csv
