#include "ValueText.h"

#include <algorithm>

namespace Sim {

using Engine::MaxRuns;

std::vector<std::int32_t> ParseValues(
    const std::string& option, const std::string& text, Flitters::TRange range)
{
    const std::int32_t low = range.Low, high = range.High;
    const std::string accepts = option + " takes a whole number from " + std::to_string(low)
        + " to " + std::to_string(high) + ", a comma list of them or a range start:stop:step";
    const auto bad
        = [&](const char* why) { return TUsageError(accepts + why + ", not \"" + Engine::Echoed(text) + "\""); };
    const auto inRange = [&](std::int64_t v) { return range.Holds(v); };
    std::vector<std::int32_t> values;
    if (text.find(':') != std::string::npos) {
        const auto first = text.find(':');
        const auto second = text.find(':', first + 1);
        std::int64_t start = 0, stop = 0, step = 0;
        const std::string_view t(text);
        if (second == std::string::npos || text.find(':', second + 1) != std::string::npos
            || !ReadWhole(t.substr(0, first), start)
            || !ReadWhole(t.substr(first + 1, second - first - 1), stop)
            || !ReadWhole(t.substr(second + 1), step))
            throw bad("");
        if (!inRange(start) || !inRange(stop))
            throw bad(" (both ends in range)");
        if (step == 0 || (stop > start && step < 0) || (stop < start && step > 0))
            throw bad(" (a step that is not 0 and leads from start to stop)");
        const std::int64_t count = (stop - start) / step + 1;
        for (std::int64_t i = 0; i < count; ++i)
            values.push_back(static_cast<std::int32_t>(start + i * step));
        return values;
    }
    for (std::size_t from = 0;;) {
        const auto comma = std::min(text.find(',', from), text.size());
        std::int64_t v = 0;
        if (!ReadWhole(std::string_view(text).substr(from, comma - from), v) || !inRange(v))
            throw bad("");
        values.push_back(static_cast<std::int32_t>(v));
        if (comma == text.size())
            return values;
        from = comma + 1;
    }
}

Engine::TShard ParseShard(const std::string& text)
{
    const auto slash = text.find('/');
    Engine::TShard shard;
    if (slash == std::string::npos
        || !ReadWhole(std::string_view(text).substr(0, slash), shard.Index)
        || !ReadWhole(std::string_view(text).substr(slash + 1), shard.Count) || shard.Count < 1
        || shard.Count > MaxRuns || shard.Index >= shard.Count)
        throw TUsageError("--shard takes I/N with whole numbers 0 <= I < N <= "
            + std::to_string(MaxRuns) + ", not \"" + Engine::Echoed(text) + "\"");
    return shard;
}

} // namespace Sim
