#include "Options.h"

#include "Columns.h"
#include "CsvRows.h"
#include "Echo.h"
#include "Flitters.h"
#include "Observation.h"
#include "Summary.h"
#include "Version.h"
#include "WorldFile.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <limits>
#include <memory>
#include <system_error>

namespace Sim {

namespace {

    // The length of the well-formed UTF-8 sequence at text[i], or 0 when none starts there.
    std::size_t Utf8Length(const std::string& text, std::size_t i)
    {
        const auto at = [&](std::size_t k) {
            return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u;
        };
        const unsigned lead = at(i);
        std::size_t n = 0;
        unsigned low = 0x80, high = 0xbf; // the range of the second byte
        if (lead >= 0xc2 && lead <= 0xdf)
            n = 2;
        else if (lead >= 0xe0 && lead <= 0xef) {
            n = 3;
            low = lead == 0xe0 ? 0xa0 : 0x80; // no overlong form
            high = lead == 0xed ? 0x9f : 0xbf; // no surrogate
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            n = 4;
            low = lead == 0xf0 ? 0x90 : 0x80;
            high = lead == 0xf4 ? 0x8f : 0xbf; // nothing above U+10FFFF
        } else
            return 0;
        if (at(i + 1) < low || at(i + 1) > high)
            return 0;
        for (std::size_t k = 2; k < n; ++k)
            if (at(i + k) < 0x80 || at(i + k) > 0xbf)
                return 0;
        return n;
    }

} // namespace

std::string Printable(const std::string& text)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    const auto escape = [&](unsigned char u) { out += { '\\', 'x', hex[u >> 4], hex[u & 15] }; };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto u = static_cast<unsigned char>(c);
        const std::size_t n = u >= 0x80 ? Utf8Length(text, i) : 1;
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (u < 0x20 || u == 0x7f || (u >= 0x80 && u <= 0x9f && n == 0))
            escape(u); // C0 and DEL, and a C1 control as a byte of its own
        else if (n == 2 && u == 0xc2 && static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            escape(u); // a C1 control written in UTF-8, U+0080 to U+009F
            escape(static_cast<unsigned char>(text[++i]));
        } else if (n > 1) {
            out.append(text, i, n);
            i += n - 1;
        } else
            out += c;
    }
    return out;
}

namespace {

    template <typename T> bool ReadWhole(std::string_view text, T& value)
    {
        const char* end = text.data() + text.size();
        auto [ptr, ec] = std::from_chars(text.data(), end, value);
        return !text.empty() && ec == std::errc {} && ptr == end;
    }

    template <typename T>
    T ParseWhole(const std::string& option, const std::string& text, T low, T high)
    {
        T value {};
        if (!ReadWhole(text, value) || value < low || value > high)
            throw TUsageError(option + " takes a whole number from " + std::to_string(low) + " to "
                + std::to_string(high) + ", not \"" + Engine::Echoed(text) + "\"");
        return value;
    }

    using Engine::MaxRuns;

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

} // namespace

TUsageError::TUsageError(const std::string& message) : std::runtime_error(Printable(message)) { }

std::vector<std::int32_t> ParseValues(
    const std::string& option, const std::string& text, std::int32_t low, std::int32_t high)
{
    const std::string accepts = option + " takes a whole number from " + std::to_string(low)
        + " to " + std::to_string(high) + ", a comma list of them or a range start:stop:step";
    const auto bad = [&](const char* why) {
        return TUsageError(accepts + why + ", not \"" + Engine::Echoed(text) + "\"");
    };
    const auto inRange = [&](std::int64_t v) { return v >= low && v <= high; };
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

namespace {

    // One option of the command line: the parser's definition and the help text both come from
    // here.
    struct TOptionDef {
        const char* Name;
        const char* Value; // the value's placeholder in the help, or nullptr for a flag
        const char* Needs; // what a value must be, for a missing one
        const char* Help;
    };

    struct TGroup {
        const char* Heading;
        const char* Intro; // a paragraph before the options, or nullptr
        std::vector<TOptionDef> Options;
    };

    const std::vector<TGroup>& Groups()
    {
        // The header a list of columns gives, without its line end.
        const auto listed = [](const std::vector<std::string>& columns) {
            std::string header = Engine::Csv::Header(columns, false);
            header.pop_back();
            return header;
        };
        static const std::string columnsNeed
            = "a comma list of column names (" + Engine::AcceptedColumns() + ")";
        static const std::string columnsHelp = "the CSV columns, comma-separated, each once, in "
                                               "the order given (default "
            + listed(Engine::TObservation::DefaultColumns())
            + "; with --summary the end-of-run columns, default "
            + listed(Engine::TSummary::DefaultColumns())
            + ", whose event columns give totals over the run): " + Engine::AcceptedColumns()
            + "; births, meals, contests and regrown count the events since the previous row";
        static const std::vector<TGroup> groups {
            { "Options", nullptr,
                {
                    { "--seed", "N", "a whole number from 0 to 4294967295",
                        "seed of the world's random source, 0 to 4294967295 (default: taken "
                        "from the clock and printed on stderr)" },
                    { "--steps", "N", "a whole number from 0 to 9223372036854775807",
                        "steps to run (default 1000)" },
                    { "--flitters", "N",
                        "a whole number from 1 to 1000000, a comma list of them or a range "
                        "start:stop:step",
                        "flitters in the garden, 1 to 1000000 (default 20)" },
                    { "--food", "M",
                        "a whole number from 1 to 1000000, a comma list of them or a range "
                        "start:stop:step",
                        "food items in the garden, 1 to 1000000 (default 30)" },
                    { "--food-gain", "N",
                        "a whole number from 0 to 50, a comma list of them or a range "
                        "start:stop:step",
                        "health a meal brings, 0 to 50 (default 0)" },
                    { "--win-prize", "N",
                        "a whole number from -25 to 25, a comma list of them or a range "
                        "start:stop:step",
                        "health a contest moves, -25 to 25 (default 10)" },
                    { "--lost-prize", "N",
                        "a whole number from -25 to 25, a comma list of them or a range "
                        "start:stop:step",
                        "the Lost Prize setting, -25 to 25 (default -10; stored, not used)" },
                    { "--width", "N", "a whole number from 1 to 10000",
                        "garden width in cells, 1 to 10000 (default 305)" },
                    { "--height", "N", "a whole number from 1 to 10000",
                        "garden height in cells, 1 to 10000 (default 193); width x height "
                        "must be at least flitters + food + 1 cells (51 by default)" },
                    { "--every", "K", "a whole number from 1 to 9223372036854775807",
                        "print a row after every K-th step (default 1)" },
                    { "--trace", nullptr, nullptr,
                        "print the whole world as JSON Lines instead of CSV averages" },
                    { "--columns", "LIST", columnsNeed.c_str(), columnsHelp.c_str() },
                    { "--agents", nullptr, nullptr,
                        "one CSV row per flitter instead: step,flitter,x,y,health,age,strength,"
                        "food_pull,centre_pull" },
                    { "--help", nullptr, nullptr, "show this text and exit" },
                    { "--version", nullptr, nullptr, "show the version and exit" },
                } },
            { "Sweeps",
                "--flitters, --food, --food-gain, --win-prize and --lost-prize also take a comma "
                "list (0,10,20) or a range start:stop:step (-10:10:5 is -10,-5,0,5,10). Every "
                "combination is run, numbered 0, 1, 2, ... with flitters outermost, then food, "
                "then food gain, then win prize, then lost prize, then the repeats; run n uses "
                "seed (base seed + n) mod 2^32. With more than one run, rows start with "
                "run,seed,food_gain,win_prize,lost_prize, followed by flitters,food when either "
                "count takes more than one value.",
                {
                    { "--runs", "R", "a whole number from 1 to 1000000000",
                        "runs of each parameter set (default 1; sweeps up to 10^9 runs)" },
                    { "--summary", nullptr, nullptr,
                        "one CSV row per run instead: run,seed,food_gain,win_prize,lost_prize, "
                        "the final avg_age, avg_health and life_level, mean_life_level and "
                        "max_life_level over the life levels after set-up and after every step, "
                        "and births (flitters replaced by an offspring over the run); --columns "
                        "chooses the end-of-run columns (default avg_age,avg_health,life_level), "
                        "event columns give totals over the run" },
                    { "--jobs", "N", "a number from 1 to 1024",
                        "runs side by side, 1 to 1024 (default: the available cores); the "
                        "output is the same for every N" },
                    { "--shard", "I/N", "I/N, two whole numbers with 0 <= I < N",
                        "only the runs whose number is I modulo N (0 <= I < N), with the "
                        "numbers and seeds of the whole sweep; needs --seed" },
                    { "--output", "FILE", "a file name (- for stdout)",
                        "write to FILE (- for stdout), which appears or is replaced only once the "
                        "sweep is complete" },
                    { "--quiet", nullptr, nullptr,
                        "no progress line (shown on stderr only when it is a terminal)" },
                } },
            { "Saved worlds",
                "A saved world is one JSON document: the garden, the parameters, the step, the "
                "world as a --trace row shows it and the state of its random source, so a run "
                "loaded from it goes on exactly as the saved one would have.",
                {
                    { "--save", "FILE",
                        "a file name (with {run} for the run's number in a sweep of several "
                        "runs)",
                        "after the last step, save the world to FILE (written whole, then "
                        "renamed into place); in a sweep FILE must hold {run}, which is "
                        "replaced by the run's number" },
                    { "--save-every", "K", "a whole number from 1 to 9223372036854775807",
                        "with --save, also save after every K-th step, replacing the last save, "
                        "so a run that is killed leaves its last checkpoint" },
                    { "--load", "FILE", "the name of a saved world",
                        "start from the world saved in FILE instead of a set-up; rows go on "
                        "from its step (the first row is the world as loaded). --food-gain, "
                        "--win-prize and --lost-prize replace its parameters (lists and ranges "
                        "make a sweep of futures); --seed re-seeds run n's random source with "
                        "(seed + n) mod 2^32, and without it the saved source goes on (a sweep "
                        "of several runs then needs --seed); --width and --height do not apply" },
                } },
        };
        return groups;
    }

    const TOptionDef* FindOption(std::string_view name)
    {
        for (const TGroup& group : Groups())
            for (const TOptionDef& option : group.Options)
                if (name == option.Name)
                    return &option;
        return nullptr;
    }

    // Edits (insertions, deletions, substitutions, swaps of neighbours) from a to b.
    std::size_t Distance(std::string_view a, std::string_view b)
    {
        std::vector<std::vector<std::size_t>> d(
            a.size() + 1, std::vector<std::size_t>(b.size() + 1));
        for (std::size_t i = 0; i <= a.size(); ++i)
            d[i][0] = i;
        for (std::size_t j = 0; j <= b.size(); ++j)
            d[0][j] = j;
        for (std::size_t i = 1; i <= a.size(); ++i)
            for (std::size_t j = 1; j <= b.size(); ++j) {
                d[i][j] = std::min({ d[i - 1][j] + 1, d[i][j - 1] + 1,
                    d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1) });
                if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                    d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        return d[a.size()][b.size()];
    }

    // The option closest to an unknown name, when one is close enough to be what was meant.
    const TOptionDef* Closest(std::string_view name)
    {
        const TOptionDef* best = nullptr;
        std::size_t bestDistance = 3; // at most two edits
        for (const TGroup& group : Groups())
            for (const TOptionDef& option : group.Options) {
                const std::string_view candidate(option.Name);
                const std::size_t d = Distance(name, candidate);
                if (d < bestDistance && 2 * d < candidate.size() - 2) {
                    best = &option;
                    bestDistance = d;
                }
            }
        return best;
    }

    [[noreturn]] void UnknownOption(std::string_view name)
    {
        const TOptionDef* close = name.substr(0, 2) == "--" ? Closest(name) : nullptr;
        throw TUsageError("unknown option " + std::string(name)
            + (close ? std::string(" (did you mean ") + close->Name + "?)" : " (see --help)"));
    }

    // Refuses what the parser would take wrongly or explain in its own words: unknown options,
    // stray arguments, a missing value, an option given twice, a value for a flag. Walks the
    // arguments as the parser does: an option that takes a value takes the next argument,
    // whatever it is, unless it was given as --name=value.
    void CheckArguments(int argc, const char* const* argv)
    {
        std::vector<const TOptionDef*> seen;
        for (int i = 1; i < argc; ++i) {
            const std::string_view arg(argv[i]);
            if (arg == "--") {
                if (i + 1 < argc)
                    throw TUsageError(
                        "unexpected argument \"" + std::string(argv[i + 1]) + "\" (see --help)");
                return;
            }
            const bool looksLikeOption
                = arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9');
            if (!looksLikeOption)
                throw TUsageError("unexpected argument \"" + std::string(arg) + "\" (see --help)");
            const auto equals = arg.find('=');
            const std::string_view name = arg.substr(0, equals);
            const TOptionDef* option = FindOption(name);
            if (!option)
                UnknownOption(name);
            if (!option->Value) {
                if (equals != std::string_view::npos)
                    throw TUsageError(
                        std::string(name) + " takes no value, not \"" + Engine::Echoed(arg) + "\"");
                continue;
            }
            if (equals + 1 == arg.size())
                throw TUsageError(std::string(name) + " needs " + option->Needs + ", not \"\"");
            if (std::find(seen.begin(), seen.end(), option) != seen.end())
                throw TUsageError(std::string(name) + " may be given only once");
            seen.push_back(option);
            if (equals == std::string_view::npos && ++i == argc)
                throw TUsageError(std::string(name) + " needs " + option->Needs);
        }
    }

    // Words of text, wrapped to lines of at most `width` characters after `indent` spaces; the
    // first line goes on after `first` characters already written.
    std::string Wrapped(
        std::string_view text, std::size_t indent, std::size_t first, std::size_t width = 79)
    {
        std::string out;
        std::size_t column = first;
        bool lineStart = true;
        for (std::size_t at = 0; at < text.size();) {
            const auto space = std::min(text.find(' ', at), text.size());
            const std::string_view word = text.substr(at, space - at);
            at = space + 1;
            if (!lineStart && column + 1 + word.size() > width) {
                out += '\n';
                out.append(indent, ' ');
                column = indent;
                lineStart = true;
            }
            if (!lineStart) {
                out += ' ';
                ++column;
            }
            out += word;
            column += word.size();
            lineStart = false;
        }
        return out + '\n';
    }

} // namespace

std::string UsageText()
{
    constexpr std::size_t column = 18; // where the descriptions start
    std::string text = "Usage: aflitters-sim [options]\n"
        + Wrapped("Runs the ALife Flitters population model without a window and prints one "
                  "row after set-up (step 0) and one after every K-th step.",
            0, 0);
    for (const TGroup& group : Groups()) {
        text += '\n';
        text += group.Heading;
        text += ":\n";
        if (group.Intro)
            text += "  " + Wrapped(group.Intro, 2, 2);
        for (const TOptionDef& option : group.Options) {
            std::string head = std::string("  ") + option.Name;
            if (option.Value)
                head += std::string(" ") + option.Value;
            if (head.size() + 2 > column) {
                text += head + "\n" + std::string(column, ' ');
            } else {
                text += head + std::string(column - head.size(), ' ');
            }
            text += Wrapped(option.Help, column, column);
        }
    }
    text += "\nExit status:\n"
            "  0    the rows were written\n"
            "  1    the rows could not be written (a message says why)\n"
            "  2    bad input (a message names the option)\n"
            "  128 + N\n"
            "       stopped by signal N: 129 SIGHUP, 130 SIGINT, 131 SIGQUIT, 138 SIGUSR1,\n"
            "       140 SIGUSR2, 142 SIGALRM, 143 SIGTERM, 152 SIGXCPU, 154 SIGVTALRM,\n"
            "       155 SIGPROF, and so for every other signal that would end the program\n";
    return text;
}

std::string VersionText()
{
    return std::string("aflitters-sim ") + AFlitters::Version + "\n";
}

TOptions ParseOptions(int argc, const char* const* argv)
{
    CheckArguments(argc, argv);
    CLI::App app { "aflitters-sim" };
    app.set_help_flag(); // --help is handled here, so its text is ours
    // Every option's value, by its place among the definitions; every flag's.
    std::vector<const TOptionDef*> defs;
    for (const TGroup& group : Groups())
        for (const TOptionDef& option : group.Options)
            defs.push_back(&option);
    std::vector<std::optional<std::string>> values(defs.size());
    const std::unique_ptr<bool[]> flags(new bool[defs.size()] {});
    for (std::size_t i = 0; i < defs.size(); ++i) {
        if (defs[i]->Value)
            app.add_option(defs[i]->Name, values[i], defs[i]->Help);
        else
            app.add_flag(defs[i]->Name, flags[i], defs[i]->Help);
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        std::string what = e.what();
        if (what.empty())
            what = "bad arguments";
        throw TUsageError(what + " (see --help)");
    }
    const auto index = [&](std::string_view name) {
        for (std::size_t i = 0; i < defs.size(); ++i)
            if (name == defs[i]->Name)
                return i;
        throw std::logic_error("no option " + std::string(name));
    };
    const auto value = [&](std::string_view name) { return values[index(name)]; };
    const auto flag = [&](std::string_view name) { return flags[index(name)]; };
    const auto flitters = value("--flitters"), food = value("--food");
    const auto seed = value("--seed"), steps = value("--steps"), foodGain = value("--food-gain"),
               winPrize = value("--win-prize"), lostPrize = value("--lost-prize"),
               width = value("--width"), height = value("--height"), every = value("--every"),
               runs = value("--runs"), jobs = value("--jobs"), shard = value("--shard"),
               output = value("--output"), columns = value("--columns"), save = value("--save"),
               saveEvery = value("--save-every"), load = value("--load");
    const bool trace = flag("--trace"), summary = flag("--summary"), agents = flag("--agents"),
               quiet = flag("--quiet"), help = flag("--help"), version = flag("--version");

    TOptions o;
    Engine::TRunConfig& run = o.Run;
    run.Report = summary ? Engine::TReport::Summary
        : trace          ? Engine::TReport::Trace
        : agents         ? Engine::TReport::Agents
                         : Engine::TReport::Rows;
    o.Quiet = quiet;
    o.Help = help;
    o.Version = version;
    constexpr auto maxSteps = std::numeric_limits<std::int64_t>::max();
    if (seed) {
        run.Seed = ParseWhole<std::uint32_t>(
            "--seed", *seed, 0, std::numeric_limits<std::uint32_t>::max());
        o.SeedGiven = true;
    }
    if (steps)
        run.Steps = ParseWhole<std::uint64_t>("--steps", *steps, 0, maxSteps);
    if (flitters)
        run.FlitterCounts = ParseValues("--flitters", *flitters, 1, Engine::MaxCount);
    if (food)
        run.FoodCounts = ParseValues("--food", *food, 1, Engine::MaxCount);
    if (foodGain)
        run.FoodGains = ParseValues("--food-gain", *foodGain, 0, 50);
    if (winPrize)
        run.WinPrizes = ParseValues("--win-prize", *winPrize, -25, 25);
    if (lostPrize)
        run.LostPrizes = ParseValues("--lost-prize", *lostPrize, -25, 25);
    if (width)
        run.Width = ParseWhole<std::int32_t>("--width", *width, 1, 10000);
    if (height)
        run.Height = ParseWhole<std::int32_t>("--height", *height, 1, 10000);
    if (every)
        run.Every = ParseWhole<std::uint64_t>("--every", *every, 1, maxSteps);
    if (runs)
        run.Runs = ParseWhole<std::uint64_t>("--runs", *runs, 1, MaxRuns);
    if (jobs)
        o.Jobs = ParseWhole<unsigned>("--jobs", *jobs, 1, 1024);
    if (shard)
        run.Shard = ParseShard(*shard);
    if (columns) {
        try {
            run.Columns = Engine::ParseColumns("--columns", *columns);
        } catch (const Engine::TConfigError& e) {
            throw TUsageError(e.what());
        }
    }
    if (output) {
        if (output->empty())
            throw TUsageError("--output takes a file name, not \"\"");
        o.Output = *output;
    }
    if (save) {
        if (save->empty())
            throw TUsageError("--save takes a file name, not \"\"");
        run.SavePath = *save;
    }
    if (saveEvery) {
        if (!save)
            throw TUsageError("--save-every needs --save, the file it saves to");
        run.SaveEvery = ParseWhole<std::uint64_t>("--save-every", *saveEvery, 1, maxSteps);
    }
    if (save && run.TotalRuns() > 1 && save->find("{run}") == std::string::npos)
        throw TUsageError("--save in a sweep of " + std::to_string(run.TotalRuns())
            + " runs needs {run} in the file name, for the run's number, not \"" + *save + "\"");
    if (load) {
        if (load->empty())
            throw TUsageError("--load takes a file name, not \"\"");
        if (width || height)
            throw TUsageError(std::string(width ? "--width" : "--height")
                + " does not apply to --load: the garden is the saved world's");
        if (flitters || food)
            throw TUsageError(std::string(flitters ? "--flitters" : "--food")
                + " does not apply to --load: the counts are the saved world's");
        if (run.TotalRuns() > 1 && !seed)
            throw TUsageError("--load with a sweep of " + std::to_string(run.TotalRuns())
                + " runs needs --seed: one saved random source cannot go on in several runs");
        o.Load = *load;
        o.FoodGainGiven = foodGain.has_value();
        o.WinPrizeGiven = winPrize.has_value();
        o.LostPrizeGiven = lostPrize.has_value();
    }
    // The largest counts of the sweep must fit, each slot on a cell of its own and one free.
    const std::int64_t needed = Flitters::MinFieldCells(
        static_cast<std::size_t>(run.MostFlitters()), static_cast<std::size_t>(run.MostFood()));
    if (std::int64_t { run.Width } * run.Height < needed)
        throw TUsageError("--width and --height give a garden of " + std::to_string(run.Width)
            + " x " + std::to_string(run.Height) + " cells; it needs at least "
            + std::to_string(needed) + " cells"
            + (flitters || food ? " for " + std::to_string(run.MostFlitters()) + " flitters and "
                        + std::to_string(run.MostFood()) + " food items"
                                : std::string()));
    if (run.TotalRuns() > MaxRuns)
        throw TUsageError("--flitters, --food, --food-gain, --win-prize, --lost-prize and --runs "
                          "give a sweep of more than "
            + std::to_string(MaxRuns) + " runs; it may have at most that many");
    if (summary && trace)
        throw TUsageError("--summary and --trace print different rows; give one of them");
    if (summary && every)
        throw TUsageError("--every does not apply to --summary, which takes every step");
    if (agents && (trace || summary))
        throw TUsageError(std::string("--agents and ") + (trace ? "--trace" : "--summary")
            + " print different rows; give one of them");
    if (agents && columns)
        throw TUsageError("--columns does not apply to --agents, whose columns are fixed");
    if (trace && columns)
        throw TUsageError("--columns does not apply to --trace, which prints the whole world");
    if (run.Shard.Count > 1 && !o.SeedGiven)
        throw TUsageError("--shard needs --seed, so that every shard has the same seeds");
    return o;
}

void LoadStartWorld(TOptions& options)
{
    if (!options.Load)
        return;
    std::shared_ptr<Store::TSavedWorld> saved;
    try {
        saved = std::make_shared<Store::TSavedWorld>(Store::LoadWorld(*options.Load));
    } catch (const Store::TWorldFileError& e) {
        throw TUsageError(e.what());
    }
    Engine::TRunConfig& run = options.Run;
    const Flitters::TWorld& w = saved->World;
    if (run.Steps
        > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) - saved->Step)
        throw TUsageError("--steps " + std::to_string(run.Steps) + " from the step "
            + std::to_string(saved->Step) + " of \"" + *options.Load
            + "\" would pass the largest step, 9223372036854775807");
    run.Width = w.FieldWidth;
    run.Height = w.FieldHeight;
    // Every run goes on with the saved world's counts: the garden and the memory of the
    // workers' worlds are checked against them, not against the defaults. Counts past the
    // runner's own range, which only a hand-made file holds, are checked as the largest it
    // takes; the garden, which the loader found to hold them, then holds those too.
    const auto counted = [](std::size_t n) {
        return static_cast<std::int32_t>(std::min<std::size_t>(n, Engine::MaxCount));
    };
    run.FlitterCounts = { counted(w.Population.size()) };
    run.FoodCounts = { counted(w.Food.size()) };
    if (!options.FoodGainGiven)
        run.FoodGains = { w.FoodGain };
    if (!options.WinPrizeGiven)
        run.WinPrizes = { w.WinPrize };
    if (!options.LostPrizeGiven)
        run.LostPrizes = { w.LostPrize };
    run.Reseed = options.SeedGiven;
    run.Loaded = std::move(saved);
}

} // namespace Sim
