// Finding a program the way a shell would, without running a shell.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Media {

// The program's file: name itself when it holds a "/", else the first executable regular file
// of that name in the folders of path (the PATH variable's form; an empty entry is the current
// folder); none when there is none.
std::optional<std::string> FindProgram(std::string_view name, std::string_view path);
// The same in the folders of this process's PATH (or /usr/bin:/bin without one).
std::optional<std::string> FindProgram(std::string_view name);

} // namespace Media
