/*
 * Turns the text of option values into numbers, contest rules and shards, or throws a TUsageError
 * that quotes the text. ParseValues and ParseReals first offer the text to ReadRange, which claims
 * it when it holds a colon; otherwise EachItem splits it at commas and a callback reads, checks
 * and stores each item. The readers and range checks are passed in as callbacks, so whole numbers
 * and reals share the same rules for a range.
 */
#include "ValueText.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace Sim {

using Engine::MaxRuns;

namespace {

    bool ReadReal(std::string_view text, double& value)
    {
        const char* end = text.data() + text.size();
        auto [ptr, ec] = std::from_chars(text.data(), end, value);
        // from_chars also reads "inf" and "nan", so the value must be finite as well as use up the
        // whole text.
        return !text.empty() && ec == std::errc {} && ptr == end && std::isfinite(value);
    }

    std::string RealText(double v)
    {
        // The shortest text that reads back as the same double has at most 24 characters, so the
        // buffer is large enough and the error code is not looked at.
        char buf[32];
        auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
        return std::string(buf, ptr);
    }

    // Splits a comma list, handing each item to read; false when one is refused.
    template <typename Read> bool EachItem(const std::string& text, Read read)
    {
        // An empty text is one empty item, and "1," is "1" and then an empty one; the number
        // readers refuse such an item.
        for (std::size_t from = 0;;) {
            const auto comma = std::min(text.find(',', from), text.size());
            if (!read(std::string_view(text).substr(from, comma - from)))
                return false;
            if (comma == text.size())
                return true;
            from = comma + 1;
        }
    }

    // A range start:stop:step, each number read by read, with both ends in range and a step
    // that leads from start to stop; bad(why) gives the refusal. False when text holds no ':'.
    template <typename T, typename Read, typename InRange, typename Bad>
    bool ReadRange(const std::string& text, Read read, InRange inRange, Bad bad, T& start, T& stop,
        T& step)
    {
        const auto first = text.find(':');
        if (first == std::string::npos)
            return false;
        const auto second = text.find(':', first + 1);
        const std::string_view t(text);
        // The tests run left to right: the second colon must be known to exist before the pieces
        // are cut, and a third is refused.
        if (second == std::string::npos || text.find(':', second + 1) != std::string::npos
            || !read(t.substr(0, first), start)
            || !read(t.substr(first + 1, second - first - 1), stop)
            || !read(t.substr(second + 1), step))
            throw bad("");
        if (!inRange(start) || !inRange(stop))
            throw bad(" (both ends in range)");
        if (step == 0 || (stop > start && step < 0) || (stop < start && step > 0))
            throw bad(" (a step that is not 0 and leads from start to stop)");
        return true;
    }

} // namespace

std::vector<std::int32_t> ParseValues(
    const std::string& option, const std::string& text, Flitters::TRange range)
{
    const std::int32_t low = range.Low, high = range.High;
    const std::string accepts = option + " takes a whole number from " + std::to_string(low)
        + " to " + std::to_string(high) + ", a comma list of them or a range start:stop:step";
    const auto bad
        = [&](const char* why) { return TUsageError(accepts + why + ", not \"" + text + "\""); };
    const auto inRange = [&](std::int64_t v) { return range.Holds(v); };
    // Numbers are read as 64 bits, so the arithmetic below on ends that fit 32 bits cannot
    // overflow.
    const auto read = [](std::string_view t, std::int64_t& v) { return ReadWhole(t, v); };
    std::vector<std::int32_t> values;
    std::int64_t start = 0, stop = 0, step = 0;
    if (ReadRange(text, read, inRange, bad, start, stop, step)) {
        // The division drops the remainder, so 1:10:4 gives 9 / 4 + 1 = 3 values: 1, 5 and 9. A
        // falling range works the same, as both operands are negative. Values between two ends in
        // range need no check of their own.
        const std::int64_t count = (stop - start) / step + 1;
        for (std::int64_t i = 0; i < count; ++i)
            values.push_back(static_cast<std::int32_t>(start + i * step));
        return values;
    }
    if (!EachItem(text, [&](std::string_view item) {
            std::int64_t v = 0;
            if (!read(item, v) || !inRange(v))
                return false;
            values.push_back(static_cast<std::int32_t>(v));
            return true;
        }))
        throw bad("");
    return values;
}

std::vector<double> ParseReals(
    const std::string& option, const std::string& text, double low, double high)
{
    const std::string accepts = option + " takes a number from " + RealText(low) + " to "
        + RealText(high) + ", a comma list of them or a range start:stop:step";
    const auto bad
        = [&](const char* why) { return TUsageError(accepts + why + ", not \"" + text + "\""); };
    const auto inRange = [&](double v) { return v >= low && v <= high; };
    std::vector<double> values;
    double start = 0, stop = 0, step = 0;
    if (ReadRange(text, ReadReal, inRange, bad, start, stop, step)) {
        // Ends that a step reaches up to rounding are included.
        const double steps = (stop - start) / step;
        // Tested while still a double: a tiny step can make the quotient infinite or too large for
        // the cast below.
        if (steps >= double(MaxRealValues))
            throw bad((" (at most " + std::to_string(MaxRealValues) + " values)").c_str());
        // For 0:0.3:0.1 the quotient comes out just under 3; the small addition lifts it over,
        // giving 4 values. The last, 3 * 0.1, lands just above 0.3 and is cut back to stop.
        const auto count = static_cast<std::size_t>(steps + 1e-9) + 1;
        for (std::size_t k = 0; k < count; ++k) {
            const double v = start + static_cast<double>(k) * step;
            const double kept = step > 0 ? std::min(v, stop) : std::max(v, stop);
            values.push_back(kept == 0 ? 0.0 : kept); // no negative zero
        }
        return values;
    }
    if (!EachItem(text, [&](std::string_view item) {
            double v = 0;
            if (!ReadReal(item, v) || !inRange(v))
                return false;
            values.push_back(v == 0 ? 0.0 : v); // no negative zero
            return true;
        }))
        throw bad("");
    return values;
}

std::vector<Flitters::TContestRule> ParseContests(const std::string& option, const std::string& text)
{
    std::vector<Flitters::TContestRule> rules;
    if (!EachItem(text, [&](std::string_view item) {
            Flitters::TContestRule rule {};
            if (!Flitters::ContestRuleOf(item, rule))
                return false;
            rules.push_back(rule);
            return true;
        }))
        throw TUsageError(option + " takes symmetric, lost-prize or a comma list of them, not \""
            + text + "\"");
    return rules;
}

Engine::TShard ParseShard(const std::string& text)
{
    const auto slash = text.find('/');
    Engine::TShard shard;
    // The slash is tested first because both cuts depend on it. Index counts from 0, so 2/3 passes
    // and 3/3 is refused; in 1/2/3 the count would be "2/3", which is no whole number.
    if (slash == std::string::npos
        || !ReadWhole(std::string_view(text).substr(0, slash), shard.Index)
        || !ReadWhole(std::string_view(text).substr(slash + 1), shard.Count) || shard.Count < 1
        || shard.Count > MaxRuns || shard.Index >= shard.Count)
        throw TUsageError("--shard takes I/N with whole numbers 0 <= I < N <= "
            + std::to_string(MaxRuns) + ", not \"" + text + "\"");
    return shard;
}

} // namespace Sim
