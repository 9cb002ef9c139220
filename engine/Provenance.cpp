/*
 * Builds the JSON record of a sweep by joining text, without a JSON library. ProvenanceText merges
 * the configuration, which it expands through a TPlan to list seeds, with what the caller recorded
 * about the program and its timing, and adds facts read from the machine. Small helpers turn
 * strings, lists and optional values into JSON, so validity of the whole rests on their escaping
 * and on the commas written by hand between members.
 */
#include "Provenance.h"

#include "NumberText.h"

#include "Observation.h"
#include "Plan.h"
#include "Summary.h"
#include "Version.h"

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace Engine {

namespace {

    // Appends text as a JSON string. Bytes that are not UTF-8 (an argument may hold any) become
    // U+FFFD, so the document always parses.
    void AppendString(std::string& out, const std::string& text)
    {
        out += '"';
        for (std::size_t i = 0; i < text.size();) {
            const auto c = static_cast<unsigned char>(text[i]);
            // JSON needs a backslash before these two; other printable ASCII goes through
            // unchanged below.
            if (c == '"' || c == '\\') {
                out += '\\';
                out += static_cast<char>(c);
                ++i;
            } else if (c < 0x20 || c == 0x7f) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
                ++i;
            } else if (c < 0x80) {
                out += static_cast<char>(c);
                ++i;
            } else {
                // A whole, shortest UTF-8 sequence of a code point that is not a surrogate.
                const std::size_t length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 ? 2 : 0;
                // Checking that the sequence fits in the text comes first, since the loop below
                // reads up to length - 1 bytes past i. Lead bytes 0x80 to 0xc1 have length 0 and
                // are refused here too.
                bool whole = length > 0 && c < 0xf5 && i + length <= text.size();
                // The mask keeps the lead byte's payload: 0x1f, 0x0f or 0x07 for lengths 2, 3 and
                // 4. For C3 A9 this gives 3, and the loop makes it (3 << 6) | 0x29 = 0xe9.
                std::uint32_t point = length ? c & (0x7f >> length) : 0;
                for (std::size_t k = 1; whole && k < length; ++k) {
                    const auto next = static_cast<unsigned char>(text[i + k]);
                    whole = (next & 0xc0) == 0x80;
                    point = (point << 6) | (next & 0x3f);
                }
                // The bytes may be well formed and still encode no valid character: E0 80 80
                // decodes to 0, which is below 0x800 and so too long a form. Two-byte sequences
                // need no such test, as lead bytes C0 and C1 were already refused.
                whole = whole
                    && !(length == 3 && (point < 0x800 || (point >= 0xd800 && point < 0xe000)))
                    && !(length == 4 && (point < 0x10000 || point > 0x10ffff));
                if (whole) {
                    out.append(text, i, length);
                    i += length;
                } else {
                    // Replaces and skips one byte only, so that a good character right after a
                    // broken lead byte survives: E2 41 becomes U+FFFD followed by A.
                    out += "\xef\xbf\xbd";
                    ++i;
                }
            }
        }
        out += '"';
    }

    std::string Quoted(const std::string& text)
    {
        std::string out;
        AppendString(out, text);
        return out;
    }

    // The branch is chosen at compile time, as std::to_string would not compile for strings or
    // contest rules. An empty list gives [].
    template <typename T> std::string List(const std::vector<T>& values)
    {
        std::string out = "[";
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i)
                out += ", ";
            if constexpr (std::is_same_v<T, std::string>)
                AppendString(out, values[i]);
            else if constexpr (std::is_same_v<T, double>)
                AppendReal(out, values[i]);
            else if constexpr (std::is_same_v<T, Flitters::TContestRule>)
                AppendString(out, Flitters::ContestRuleName(values[i]));
            else
                out += std::to_string(values[i]);
        }
        return out + "]";
    }

    // Empty means not set in these settings, so it is written as a bare null rather than as an
    // empty JSON string.
    std::string OrNull(const std::string& text)
    {
        return text.empty() ? "null" : Quoted(text);
    }

    const char* ReportName(TReport report)
    {
        switch (report) {
        case TReport::Rows:
            return "rows";
        case TReport::Trace:
            return "trace";
        case TReport::Summary:
            return "summary";
        case TReport::Agents:
            return "agents";
        }
        // Reached only by a value outside the enumerators. Leaving default out of the switch lets
        // compilers warn when a new report has no name.
        return "rows";
    }

    // The columns the rows have: those asked for, or the report's own default.
    std::vector<std::string> ResolvedColumns(const TRunConfig& config)
    {
        if (!config.Columns.empty())
            return config.Columns;
        if (config.Report == TReport::Rows)
            return TObservation::DefaultColumns();
        if (config.Report == TReport::Summary)
            return TSummary::DefaultColumns();
        // Trace and Agents have no selectable columns, and CheckConfig refuses any given for them.
        return {};
    }

} // namespace

std::string UtcTime(std::chrono::system_clock::time_point time)
{
    const auto since = time.time_since_epoch();
    // Rounds down rather than towards zero, so the milliseconds are never negative: a quarter
    // second before 1970 becomes second -1 and 750 ms.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since);
    const auto millis
        = std::chrono::duration_cast<std::chrono::milliseconds>(since - seconds).count();
    const std::time_t whole = static_cast<std::time_t>(seconds.count());
    std::tm utc {};
    // The reentrant form fills a local struct, where gmtime would share a static one between
    // threads.
    gmtime_r(&whole, &utc);
    char text[96]; // room for any int the fields could hold
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
        utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
    return text;
}

std::string HostName()
{
    // Zeroed, and passed as one byte shorter, so the name ends in a null even if gethostname cuts
    // it off. A failure gives an empty name.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

unsigned OnlineCpus()
{
    // sysconf returns -1 when it cannot tell; that case counts as one CPU.
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1;
}

namespace {

    // Continues the options object, hence the leading comma. Both branches write the same six
    // members, so a reader finds each of them whether or not pictures were recorded; a new member
    // belongs in both.
    std::string PictureMembers(const TProvenance& provenance)
    {
        if (!provenance.Pictures
            || (provenance.Pictures->Video.empty() && provenance.Pictures->Frames.empty()))
            return ", \"video\": null, \"frames\": null, \"video_every\": null, "
                   "\"video_size\": null, \"video_rate\": null, \"colour\": null";
        const TPictureRecord& p = *provenance.Pictures;
        return ", \"video\": " + OrNull(p.Video) + ", \"frames\": " + OrNull(p.Frames)
            + ", \"video_every\": " + std::to_string(p.Every) + ", \"video_size\": ["
            + std::to_string(p.Width) + ", " + std::to_string(p.Height)
            + "], \"video_rate\": " + std::to_string(p.Rate) + ", \"colour\": "
            + Quoted(p.Colour);
    }

} // namespace

std::string ProvenanceText(
    const TRunConfig& config, const TProvenance& provenance, const std::string& loadPath)
{
    // Building the plan also checks the configuration, so a bad one throws TConfigError before any
    // text is made.
    const TPlan plan(config);
    std::string seeds = "null";
    // The limit applies to this shard's runs, not to the whole sweep, so a small shard of a huge
    // sweep still lists its seeds.
    if (plan.Count() <= MostListedSeeds) {
        seeds = "[";
        for (std::uint64_t k = 0; k < plan.Count(); ++k) {
            // k counts within the shard, while the number written is the run's place in the whole
            // sweep. Four runs from seed 7, shard 1 of 2, give [[1, 8], [3, 10]].
            const TRun run = plan[k];
            seeds += (k ? ", [" : "[") + std::to_string(run.Number) + ", "
                + std::to_string(run.Seed) + "]";
        }
        seeds += "]";
    }
    // Free text must go through Quoted, OrNull or List to stay valid JSON; only numbers and fixed
    // words are appended bare. The host and the CPU count are read now, not taken from provenance,
    // so they describe the machine that makes this text.
    std::string out = "{\"program\": " + Quoted(provenance.Program) + ", \"version\": "
        + Quoted(AFlitters::Version) + ", \"command_line\": " + List(provenance.CommandLine)
        + ", \"options\": {" + "\"seed\": " + std::to_string(config.Seed)
        + ", \"seed_from_clock\": " + (provenance.SeedFromClock ? "true" : "false")
        + ", \"steps\": " + std::to_string(config.Steps) + ", \"every\": "
        + std::to_string(config.Every) + ", \"flitters\": " + List(config.FlitterCounts)
        + ", \"food\": " + List(config.FoodCounts) + ", \"food_gain\": " + List(config.FoodGains)
        + ", \"win_prize\": " + List(config.WinPrizes) + ", \"lost_prize\": "
        + List(config.LostPrizes) + ", \"mutation\": " + List(config.Mutations)
        + ", \"health_loss\": " + List(config.HealthLosses) + ", \"offspring_health\": "
        + List(config.OffspringHealths) + ", \"food_amount\": " + List(config.FoodAmounts)
        + ", \"contest\": " + List(config.Contests) + ", \"lineage\": "
        + OrNull(config.LineagePath) + ", \"lineage_of\": "
        + (config.LineagePath.empty()
                ? std::string("null")
                : Quoted(config.LineageOf == TLineageOf::Living ? "living" : "all"))
        + ", \"runs\": " + std::to_string(config.Runs) + ", \"width\": "
        + std::to_string(config.Width) + ", \"height\": " + std::to_string(config.Height)
        + ", \"shard\": [" + std::to_string(config.Shard.Index) + ", "
        + std::to_string(config.Shard.Count) + "]" + ", \"report\": "
        + Quoted(ReportName(config.Report)) + ", \"columns\": " + List(ResolvedColumns(config))
        + ", \"jobs\": " + (provenance.Jobs ? std::to_string(provenance.Jobs) : "null")
        + ", \"load\": " + OrNull(loadPath) + ", \"reseed\": " + (config.Reseed ? "true" : "false")
        + ", \"save\": " + OrNull(config.SavePath) + ", \"save_every\": "
        + std::to_string(config.SaveEvery) + ", \"output\": " + OrNull(provenance.Output)
        + PictureMembers(provenance) + "}"
        + ", \"run_count\": " + std::to_string(config.TotalRuns())
        + ", \"seed_rule\": \"run n has seed (seed + n) mod 2^32\"" + ", \"run_seeds\": " + seeds
        + ", \"started\": " + Quoted(UtcTime(provenance.Started))
        + ", \"ended\": " + Quoted(UtcTime(provenance.Ended)) + ", \"host\": " + Quoted(HostName())
        + ", \"cpus\": " + std::to_string(OnlineCpus())
        + ", \"exit_status\": " + std::to_string(provenance.ExitStatus) + "}\n";
    return out;
}

} // namespace Engine
