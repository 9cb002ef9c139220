// Text from the input echoed in a message, kept short enough to read on one line.
#pragma once

#include <string>
#include <string_view>

namespace Engine {

// The longest text echoed whole.
constexpr std::size_t EchoLength = 60;

// text when it has at most EchoLength bytes, else its first bytes (never part of a UTF-8
// character) followed by "...", EchoLength bytes in all.
std::string Echoed(std::string_view text);

} // namespace Engine
