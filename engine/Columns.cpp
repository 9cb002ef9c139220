/*
 * Splits a comma list into column names and checks them against the observation's catalogue.
 * ParseColumns does the splitting and leaves all judging to ColumnListFault, whose wording it
 * wraps into the exception together with the accepted names.
 */
#include "Columns.h"

#include "Echo.h"
#include "Observation.h"

#include <algorithm>

namespace Engine {

std::string ColumnListFault(const std::vector<std::string>& names)
{
    if (names.empty())
        return "takes a comma list of column names, not \"\"";
    for (auto name = names.begin(); name != names.end(); ++name) {
        if (name->empty()) {
            std::string list = names.front(); // the list as it was given
            for (std::size_t i = 1; i < names.size(); ++i)
                list += "," + names[i];
            return "has an empty name in \"" + Echoed(list) + "\"";
        }
        if (!TObservation::Knows(*name))
            return "has no column \"" + Echoed(*name) + "\"";
        // Searches only the names before this one, so a repeat is reported at its second
        // appearance.
        if (std::find(names.begin(), name, *name) != name)
            return "names \"" + Echoed(*name) + "\" more than once";
    }
    return {};
}

std::string AcceptedColumns()
{
    std::string names;
    for (const TColumnInfo& column : TObservation::Catalogue()) {
        names += names.empty() ? "" : ", ";
        names += column.Name;
    }
    return names;
}

std::vector<std::string> ParseColumns(const std::string& option, std::string_view text)
{
    std::vector<std::string> names;
    // Empty text skips the loop and yields no names, not one empty name. A trailing comma does
    // count: "a," gives "a" and "", which is then refused as an empty name.
    for (std::size_t from = 0; !text.empty();) {
        const std::size_t comma = std::min(text.find(',', from), text.size());
        names.emplace_back(text.substr(from, comma - from));
        if (comma == text.size())
            break;
        from = comma + 1;
    }
    const std::string fault = ColumnListFault(names);
    if (fault.empty())
        return names;
    throw TConfigError(option + " " + fault + "; the columns are " + AcceptedColumns());
}

} // namespace Engine
