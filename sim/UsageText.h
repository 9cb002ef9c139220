// What --help and --version print.
#pragma once

#include <string>

namespace Sim {

// The help, written from the option table, wrapped to 79 columns.
std::string UsageText();
std::string VersionText();

} // namespace Sim
