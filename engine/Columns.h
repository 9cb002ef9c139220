// A chosen list of columns: the names a row or a summary reports, each once, in the order given.
#pragma once

#include "RunConfig.h"

#include <string>
#include <string_view>
#include <vector>

namespace Engine {

// The first fault of a list of column names, or "" when it has none: an empty list, an empty,
// unknown or repeated name. Said as what the list "takes", "has" or "names", so that it can
// follow the name of the option or field that gave the list.
std::string ColumnListFault(const std::vector<std::string>& names);

// Every column's name, separated by ", ": what a column list accepts.
std::string AcceptedColumns();

// A comma list of column names; throws TConfigError, one line naming the option, the fault and
// the accepted names, for any list ColumnListFault finds fault with.
std::vector<std::string> ParseColumns(const std::string& option, std::string_view text);

} // namespace Engine
