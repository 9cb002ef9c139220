// Bad command-line input, and the escaping that keeps what a message echoes on one line.
#pragma once

#include <stdexcept>
#include <string>

namespace Sim {

// Bad command-line input; the message is the one line shown to the user.
// Control characters that the message echoes from the input are shown escaped (\n, \x1b,
// \x9b), so the message stays one line and cannot drive the terminal.
class TUsageError : public std::runtime_error {
public:
    explicit TUsageError(const std::string& message);
};

// Echoed input made safe for one line of a terminal: control characters (C0, DEL, and C1 both
// as single bytes and in their UTF-8 form) written as \xNN escapes; other text is kept.
std::string Printable(const std::string& text);

} // namespace Sim
