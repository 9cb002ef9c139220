// The values the runner's options take, read from their text: whole numbers in a range, lists
// and ranges of them, and a shard I/N. Each throws TUsageError naming the option.
#pragma once

#include "RunConfig.h"
#include "Settings.h"
#include "UsageError.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace Sim {

// Whether text is one whole number of T and nothing else, read into value.
template <typename T> bool ReadWhole(std::string_view text, T& value)
{
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc {} && ptr == end;
}

// A whole number from low to high.
template <typename T>
T ParseWhole(const std::string& option, const std::string& text, T low, T high)
{
    T value {};
    if (!ReadWhole(text, value) || value < low || value > high)
        throw TUsageError(option + " takes a whole number from " + std::to_string(low) + " to "
            + std::to_string(high) + ", not \"" + text + "\"");
    return value;
}

// A value, a comma list or a range start:stop:step (both ends included), each value in range.
std::vector<std::int32_t> ParseValues(
    const std::string& option, const std::string& text, Flitters::TRange range);

// A real, a comma list or a range start:stop:step, each value from low to high. A range's k-th
// value is start + k * step (not a running sum), up to stop; a range has at most
// MaxRealValues values.
constexpr std::size_t MaxRealValues = 1000000;
std::vector<double> ParseReals(
    const std::string& option, const std::string& text, double low, double high);

// A comma list of contest rules: symmetric, lost-prize.
std::vector<Flitters::TContestRule> ParseContests(const std::string& option, const std::string& text);

// I/N: shard I of N, 0 <= I < N <= the most runs.
Engine::TShard ParseShard(const std::string& text);

} // namespace Sim
