// The runner's options as one table: the parser reads the command line against it, the help
// is written from it and an unknown name is matched against it for a suggestion.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Sim {

// One option of the command line.
struct TOptionDef {
    const char* Name;
    const char* Value; // the value's placeholder in the help, or nullptr for a flag
    std::string Needs; // what a value must be, for a missing one
    std::string Help;
};

// Options under one heading of the help.
struct TGroup {
    const char* Heading;
    const char* Intro; // a paragraph before the options, or nullptr
    std::vector<TOptionDef> Options;
};

// Every option, in the order the help shows them.
const std::vector<TGroup>& OptionGroups();

// The option of that name, or nullptr.
const TOptionDef* FindOption(std::string_view name);

// The option closest to an unknown name, when one is close enough to be what was meant, or
// nullptr.
const TOptionDef* Closest(std::string_view name);

} // namespace Sim
