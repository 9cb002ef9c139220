// The runner's command line: its options, read into a run configuration and the settings of
// the program around it.
#pragma once

#include "RunConfig.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Sim {

// Bad command-line input; the message is the one line shown to the user.
// Control characters that the message echoes from the input are shown escaped (\n, \x1b,
// \x9b), so the message stays one line and cannot drive the terminal.
class TUsageError : public std::runtime_error {
public:
    explicit TUsageError(const std::string& message);
};

struct TOptions {
    Engine::TRunConfig Run; // its Seed only when SeedGiven
    bool SeedGiven = false; // without --seed the seed is taken from the clock
    bool Quiet = false;
    bool Help = false;
    bool Version = false;
    std::optional<unsigned> Jobs; // none: the available cores
    std::optional<std::string> Output; // none: stdout
};

// Parses the arguments after the program name; throws TUsageError on bad input.
TOptions ParseOptions(int argc, const char* const* argv);
// What --help and --version print.
std::string UsageText();
std::string VersionText();

// A value, a comma list or a range start:stop:step (both ends included), each value from low
// to high; throws TUsageError naming the option.
std::vector<std::int32_t> ParseValues(
    const std::string& option, const std::string& text, std::int32_t low, std::int32_t high);

// Echoed input made safe for one line of a terminal: control characters (C0, DEL, and C1 both
// as single bytes and in their UTF-8 form) written as \xNN escapes; other text is kept.
std::string Printable(const std::string& text);

} // namespace Sim
