/*
 * Runs a parameter sweep from the command line and formats its rows. Main parses the arguments
 * with ParseOptions, fixes the base seed, writes the header and leaves the runs to RunSweep; then
 * it commits or discards the output file and picks the exit status. TPlan works out a run from its
 * index without storing a list, so a shard keeps the numbers and seeds of the whole sweep.
 * MakeWorld, the Append functions and TSummary each deal with one run. A summary needs Start
 * first, then Stepped after each step, and AppendRow last.
 */
#include "Sim.h"

#include "OutputFile.h"
#include "Sweep.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <limits>
#include <system_error>
#include <unistd.h>

namespace Sim {

namespace {

    // Bytes from 0x80 up pass unchanged, so UTF-8 text stays readable, while an escape character
    // becomes the four characters \x1b.
    std::string Printable(const std::string& text)
    {
        static const char hex[] = "0123456789abcdef";
        std::string out;
        out.reserve(text.size());
        for (const char c : text) {
            const auto u = static_cast<unsigned char>(c);
            if (c == '\n')
                out += "\\n";
            else if (c == '\t')
                out += "\\t";
            else if (c == '\r')
                out += "\\r";
            else if (u < 0x20 || u == 0x7f)
                out += { '\\', 'x', hex[u >> 4], hex[u & 15] };
            else
                out += c;
        }
        return out;
    }

    // Succeeds only when the number takes up the whole text. from_chars skips no blanks and takes
    // no plus sign, so "12x", " 12" and "+12" all fail, as does a number too large for T. After a
    // failure value may still have been changed, as "12x" leaves 12 in it.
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
                + std::to_string(high) + ", not \"" + text + "\"");
        return value;
    }

    // A whole number in decimal, or a real as the shortest decimal that reads back the same.
    template <typename T> void AppendNumber(std::string& out, T v)
    {
        // Large enough for what is written here: a 64-bit whole number takes at most 20 characters
        // and a shortest double 24, so the error code is left unread.
        char buf[32];
        auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
        out.append(buf, static_cast<std::size_t>(ptr - buf));
    }
    void AppendInt(std::string& out, std::int64_t v)
    {
        AppendNumber(out, v);
    }
    void AppendReal(std::string& out, double v)
    {
        AppendNumber(out, v);
    }

    void Write(std::FILE* f, const std::string& s)
    {
        std::fwrite(s.data(), 1, s.size(), f);
    }

    // a * b, or more than MaxRuns.
    std::uint64_t CappedProduct(std::uint64_t a, std::uint64_t b)
    {
        // Dividing first avoids overflow. With a = 3 the limit is 1000000001 / 3 = 333333333, so b
        // = 333333334 gives the cap and b = 333333333 gives 999999999. The cap survives further
        // factors of 1 or more, so TotalRuns can chain the calls.
        return (a != 0 && b > (MaxRuns + 1) / a) ? MaxRuns + 1 : a * b;
    }

    TShard ParseShard(const std::string& text)
    {
        // The missing slash is tested first, as npos + 1 would wrap to 0. All that follows the
        // first slash must be one number, so 1/4/2 fails.
        const auto slash = text.find('/');
        TShard shard;
        if (slash == std::string::npos
            || !ReadWhole(std::string_view(text).substr(0, slash), shard.Index)
            || !ReadWhole(std::string_view(text).substr(slash + 1), shard.Count) || shard.Count < 1
            || shard.Count > MaxRuns || shard.Index >= shard.Count)
            throw TUsageError("--shard takes I/N with whole numbers 0 <= I < N <= "
                + std::to_string(MaxRuns) + ", not \"" + text + "\"");
        return shard;
    }

} // namespace

TUsageError::TUsageError(const std::string& message) : std::runtime_error(Printable(message)) { }

// 3 food gains, 2 win prizes, 1 lost prize and 10 repeats give 60. Anything past the limit comes
// back as MaxRuns + 1, which ParseOptions refuses.
std::uint64_t TOptions::TotalRuns() const
{
    std::uint64_t n = CappedProduct(FoodGains.size(), WinPrizes.size());
    n = CappedProduct(n, LostPrizes.size());
    return CappedProduct(n, Runs);
}

// A colon anywhere selects the range form, and the two forms do not mix: in 1,2:8:2 the start
// would be "1,2", which is no number. Values keep the order given and duplicates stay, each giving
// runs of its own.
std::vector<std::int32_t> ParseValues(
    const std::string& option, const std::string& text, std::int32_t low, std::int32_t high)
{
    const std::string accepts = option + " takes a whole number from " + std::to_string(low)
        + " to " + std::to_string(high) + ", a comma list of them or a range start:stop:step";
    const auto bad
        = [&](const char* why) { return TUsageError(accepts + why + ", not \"" + text + "\""); };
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
        // The division cuts off, so stop is left out when the step misses it: 0:10:4 gives 10 / 4
        // + 1 = 3 values, 0, 4 and 8, while 10:-10:-5 gives -20 / -5 + 1 = 5. Equal ends give one
        // value.
        const std::int64_t count = (stop - start) / step + 1;
        for (std::int64_t i = 0; i < count; ++i)
            values.push_back(static_cast<std::int32_t>(start + i * step));
        return values;
    }
    for (std::size_t from = 0;;) {
        // find gives npos for the last item, and min turns that into the end of the text. An empty
        // item, as in 1,,2 or after the comma in "5,", fails in ReadWhole.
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

std::string UsageText()
{
    return "Usage: aflitters-sim [options]\n"
           "Runs the ALife Flitters population model without a window and prints one row after\n"
           "set-up (step 0) and one after every K-th step.\n"
           "\n"
           "Options:\n"
           "  --seed N        seed of the world's random source, 0 to 4294967295\n"
           "                  (default: taken from the clock and printed on stderr)\n"
           "  --steps N       steps to run (default 1000)\n"
           "  --food-gain N   health a meal brings, 0 to 50 (default 0)\n"
           "  --win-prize N   health a contest moves, -25 to 25 (default 10)\n"
           "  --lost-prize N  the Lost Prize setting, -25 to 25 (default -10; stored, not used)\n"
           "  --width N       garden width in cells, 1 to 10000 (default 305)\n"
           "  --height N      garden height in cells, 1 to 10000 (default 193)\n"
           "                  (width x height must be at least 51 cells)\n"
           "  --every K       print a row after every K-th step (default 1)\n"
           "  --trace         print the whole world as JSON Lines instead of CSV averages\n"
           "  --help          show this text\n"
           "\n"
           "Sweeps:\n"
           "  --food-gain, --win-prize and --lost-prize also take a comma list (0,10,20)\n"
           "  or a range start:stop:step (-10:10:5 is -10,-5,0,5,10). Every combination\n"
           "  is run, numbered 0, 1, 2, ... with food gain outermost, then win prize,\n"
           "  then lost prize, then the repeats; run n uses seed (base seed + n) mod 2^32.\n"
           "  With more than one run, rows start with run,seed,food_gain,win_prize,\n"
           "  lost_prize.\n"
           "  --runs R        runs of each parameter set (default 1; sweeps up to 10^9 runs)\n"
           "  --summary       one CSV row per run instead: run,seed,food_gain,win_prize,\n"
           "                  lost_prize, the final avg_age, avg_health and life_level,\n"
           "                  mean_life_level and max_life_level over the life levels after\n"
           "                  set-up and after every step, and births (flitters replaced by\n"
           "                  an offspring over the run)\n"
           "  --jobs N        runs side by side, 1 to 1024 (default: the available cores);\n"
           "                  the output is the same for every N\n"
           "  --shard I/N     only the runs whose number is I modulo N (0 <= I < N), with\n"
           "                  the numbers and seeds of the whole sweep; needs --seed\n"
           "  --output FILE   write to FILE, which appears only once the sweep is complete\n"
           "  --quiet         no progress line (shown on stderr only when it is a terminal)\n";
}

// Values are taken as text first and parsed afterwards, so that an error can name the option and
// its range, and an option left out keeps its default from TOptions. Checks that span several
// options come last, once the defaults are settled too.
TOptions ParseOptions(int argc, const char* const* argv)
{
    CLI::App app { "aflitters-sim" };
    app.set_help_flag(); // --help is handled here, so its text is ours
    std::optional<std::string> seed, steps, foodGain, winPrize, lostPrize, width, height, every;
    std::optional<std::string> runs, jobs, shard, output;
    bool trace = false, summary = false, quiet = false, help = false;
    const std::pair<std::string_view, bool*> flags[] = { { "--trace", &trace },
        { "--summary", &summary }, { "--quiet", &quiet }, { "--help", &help } };
    app.add_option("--seed", seed);
    app.add_option("--steps", steps);
    app.add_option("--food-gain", foodGain);
    app.add_option("--win-prize", winPrize);
    app.add_option("--lost-prize", lostPrize);
    app.add_option("--width", width);
    app.add_option("--height", height);
    app.add_option("--every", every);
    app.add_option("--runs", runs);
    app.add_option("--jobs", jobs);
    app.add_option("--shard", shard);
    app.add_option("--output", output);
    for (const auto& [name, value] : flags)
        app.add_flag(std::string(name), *value);
    // Flags take no value: the parser would read --trace=no as "no trace" and --trace=x as an
    // error that does not name the option.
    for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i) {
        const std::string_view arg(argv[i]);
        for (const auto& [flag, value] : flags)
            if (arg.size() > flag.size() && arg.substr(0, flag.size()) == flag
                && arg[flag.size()] == '=')
                throw TUsageError(
                    std::string(flag) + " takes no value, not \"" + std::string(arg) + "\"");
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        std::string what = e.what();
        if (what.empty())
            what = "bad arguments";
        throw TUsageError(what + " (see --help)");
    }

    TOptions o;
    o.Trace = trace;
    o.Summary = summary;
    o.Quiet = quiet;
    o.Help = help;
    // Steps and every stay within the signed 64-bit range because the rows write step numbers as
    // std::int64_t.
    constexpr auto maxSteps = std::numeric_limits<std::int64_t>::max();
    if (seed)
        o.Seed = ParseWhole<std::uint32_t>(
            "--seed", *seed, 0, std::numeric_limits<std::uint32_t>::max());
    if (steps)
        o.Steps = ParseWhole<std::uint64_t>("--steps", *steps, 0, maxSteps);
    if (foodGain)
        o.FoodGains = ParseValues("--food-gain", *foodGain, 0, 50);
    if (winPrize)
        o.WinPrizes = ParseValues("--win-prize", *winPrize, -25, 25);
    if (lostPrize)
        o.LostPrizes = ParseValues("--lost-prize", *lostPrize, -25, 25);
    if (width)
        o.Width = ParseWhole<std::int32_t>("--width", *width, 1, 10000);
    if (height)
        o.Height = ParseWhole<std::int32_t>("--height", *height, 1, 10000);
    if (every)
        o.Every = ParseWhole<std::uint64_t>("--every", *every, 1, maxSteps);
    if (runs)
        o.Runs = ParseWhole<std::uint64_t>("--runs", *runs, 1, MaxRuns);
    if (jobs)
        o.Jobs = ParseWhole<unsigned>("--jobs", *jobs, 1, 1024);
    if (shard)
        o.Shard = ParseShard(*shard);
    if (output) {
        if (output->empty())
            throw TUsageError("--output takes a file name, not \"\"");
        o.Output = *output;
    }
    if (std::int64_t { o.Width } * o.Height
        < Flitters::MinFieldCells(Flitters::DefaultFlitterCount, Flitters::DefaultFoodCount))
        throw TUsageError("--width and --height give a garden of " + std::to_string(o.Width) + " x "
            + std::to_string(o.Height) + " cells; it needs at least "
            + std::to_string(
                Flitters::MinFieldCells(Flitters::DefaultFlitterCount, Flitters::DefaultFoodCount))
            + " cells");
    if (o.TotalRuns() > MaxRuns)
        throw TUsageError("--food-gain, --win-prize, --lost-prize and --runs give a sweep of more "
                          "than "
            + std::to_string(MaxRuns) + " runs; it may have at most that many");
    if (o.Summary && o.Trace)
        throw TUsageError("--summary and --trace print different rows; give one of them");
    // Tests whether the option was given and not o.Every, so even --every 1 is refused.
    if (o.Summary && every)
        throw TUsageError("--every does not apply to --summary, which takes every step");
    // Without a seed, each shard's process would take its own base seed from the clock; 0/1 is the
    // whole sweep and may do that.
    if (o.Shard.Count > 1 && !o.Seed)
        throw TUsageError("--shard needs --seed, so that every shard has the same seeds");
    return o;
}

// The shard takes run Shard.Index and then every Shard.Count-th one: 10 runs with shard 1/4 give
// (10 - 1 - 1) / 4 + 1 = 3, the runs 1, 5 and 9. An Index past the last run gives 0, which the
// test must settle before the unsigned subtraction can wrap. Members are initialised in the order
// they are declared, so Shard and TotalRuns must stay above ShardRuns.
TPlan::TPlan(const TOptions& options, std::uint32_t baseSeed)
    : FoodGains(options.FoodGains), WinPrizes(options.WinPrizes), LostPrizes(options.LostPrizes),
      Repeats(options.Runs), BaseSeed(baseSeed), Shard(options.Shard),
      TotalRuns(options.TotalRuns()),
      ShardRuns(TotalRuns > Shard.Index ? (TotalRuns - Shard.Index - 1) / Shard.Count + 1 : 0)
{
}

// Reads the run number as mixed digits, the repeat being the lowest. With 2 food gains, 2 win
// prizes, 1 lost prize and 3 repeats, run 8 gives 8 / 3 = 2; the lost prize index is 2 % 1 = 0,
// the win prize index 2 % 2 = 0 and the food gain index 2 / 2 = 1. k must be below Count(), or the
// last index may run past FoodGains.
TRun TPlan::operator[](std::uint64_t k) const
{
    TRun run;
    run.Number = Shard.Index + k * Shard.Count;
    // The cast keeps the low 32 bits, so base seed 4294967295 gives run 1 the seed 0.
    run.Seed = static_cast<std::uint32_t>(BaseSeed + run.Number);
    std::uint64_t rest = run.Number / Repeats;
    run.LostPrize = LostPrizes[rest % LostPrizes.size()];
    rest /= LostPrizes.size();
    run.WinPrize = WinPrizes[rest % WinPrizes.size()];
    run.FoodGain = FoodGains[rest / WinPrizes.size()];
    return run;
}

Flitters::TWorld MakeWorld(const TOptions& options, const TRun& run)
{
    Flitters::TWorld world;
    world.Random.Seed(run.Seed);
    world.FieldWidth = options.Width;
    world.FieldHeight = options.Height;
    world.FoodGain = run.FoodGain;
    world.WinPrize = run.WinPrize;
    world.LostPrize = run.LostPrize;
    Flitters::InitPopulation(world);
    return world;
}

std::string Header(const TOptions& options, const TPlan& plan)
{
    // Summary rows carry the keys even for a single run, so their header does not depend on
    // Keyed().
    if (options.Summary)
        return SummaryHeader;
    if (options.Trace)
        return {};
    return plan.Keyed() ? KeyedCsvHeader : CsvHeader;
}

TCensus TakeCensus(const Flitters::TWorld& world)
{
    // Summed in 64 bits, as single ages may reach the 32-bit limit and their sum would overflow
    // it.
    std::int64_t ages = 0, healths = 0;
    int newborn = 0;
    for (const auto& f : world.Population) {
        ages += f.Age;
        healths += f.Health;
        newborn += f.Age == 1;
    }
    // An empty population divides 0 by 1 instead of by 0.
    const auto count = static_cast<std::int64_t>(std::max<std::size_t>(world.Population.size(), 1));
    return { static_cast<std::int32_t>(Flitters::RoundHalfEven(ages, count)),
        static_cast<std::int32_t>(Flitters::RoundHalfEven(healths, count)), newborn };
}

void AppendCsvRow(std::string& out, const Flitters::TWorld& world, std::uint64_t step)
{
    const auto [age, health, newborn] = TakeCensus(world);
    // The row is put together on the stack and appended once: rows are written every step.
    const std::int64_t fields[] = { static_cast<std::int64_t>(step), world.StepCount, age, health,
        std::int64_t { age } + health };
    // Five fields of at most 20 characters, sign included, each with its comma: 105 bytes, so
    // to_chars cannot run out of room. The last comma then becomes the line's end.
    char row[5 * 21];
    char* end = row;
    for (const std::int64_t field : fields) {
        end = std::to_chars(end, row + sizeof row, field).ptr;
        *end++ = ',';
    }
    end[-1] = '\n';
    out.append(row, static_cast<std::size_t>(end - row));
}

// Writes one object on one line by hand, so the order of its members is fixed. keys must be empty
// or end in ", " as AppendTraceKeys leaves it, since "step" follows directly.
void AppendTraceRow(
    std::string& out, const Flitters::TWorld& world, std::uint64_t step, std::string_view keys)
{
    out += '{';
    out += keys;
    out += "\"step\": ";
    AppendInt(out, static_cast<std::int64_t>(step));
    out += ", \"step_count\": ";
    AppendInt(out, world.StepCount);
    out += ", \"food_centre\": [";
    AppendInt(out, world.FoodCentre.X);
    out += ", ";
    AppendInt(out, world.FoodCentre.Y);
    out += "], \"flitters\": [";
    for (std::size_t i = 0; i < world.Population.size(); ++i) {
        const auto& f = world.Population[i];
        // The separator goes before each item but the first, so no comma trails and an empty
        // population gives [].
        out += i ? ", {\"x\": " : "{\"x\": ";
        AppendInt(out, f.X);
        out += ", \"y\": ";
        AppendInt(out, f.Y);
        out += ", \"health\": ";
        AppendInt(out, f.Health);
        out += ", \"age\": ";
        AppendInt(out, f.Age);
        out += ", \"strength\": ";
        AppendReal(out, f.Strength);
        out += ", \"food_pull\": ";
        AppendReal(out, f.FoodPull);
        out += ", \"centre_pull\": ";
        AppendReal(out, f.CentrePull);
        out += '}';
    }
    out += "], \"food\": [";
    for (std::size_t j = 0; j < world.Food.size(); ++j) {
        const auto& food = world.Food[j];
        out += j ? ", {\"x\": " : "{\"x\": ";
        AppendInt(out, food.X);
        out += ", \"y\": ";
        AppendInt(out, food.Y);
        out += ", \"amount\": ";
        AppendInt(out, food.Amount);
        out += '}';
    }
    out += "]}\n";
}

namespace {

    struct TKey {
        const char* Name;
        std::int64_t Value;
    };

    // A run's keys, in the order its rows carry them.
    std::array<TKey, 5> KeysOf(const TRun& run)
    {
        // The CSV and JSON key writers both loop over this list, so its order must match the first
        // columns of KeyedCsvHeader and SummaryHeader.
        return { { { "run", static_cast<std::int64_t>(run.Number) }, { "seed", run.Seed },
            { "food_gain", run.FoodGain }, { "win_prize", run.WinPrize },
            { "lost_prize", run.LostPrize } } };
    }

} // namespace

void AppendCsvKeys(std::string& out, const TRun& run)
{
    for (const auto& key : KeysOf(run)) {
        AppendInt(out, key.Value);
        out += ',';
    }
}

void AppendTraceKeys(std::string& out, const TRun& run)
{
    for (const auto& key : KeysOf(run)) {
        out += '"';
        out += key.Name;
        out += "\": ";
        AppendInt(out, key.Value);
        out += ", ";
    }
}

void TSummary::Observe(const TCensus& census)
{
    Age = census.Age;
    Health = census.Health;
    LifeLevel = std::int64_t { Age } + Health;
    // The first level is taken as it is: starting from 0 would hide a maximum below 0, as with
    // levels -5 and -3. Rows must therefore be counted up after this line.
    MaxLifeLevel = Rows ? std::max(MaxLifeLevel, LifeLevel) : LifeLevel;
    LifeLevelSum += LifeLevel;
    ++Rows;
}

// Newborn is ignored here, so flitters set up at age 1 do not count as births.
void TSummary::Start(const Flitters::TWorld& world)
{
    Observe(TakeCensus(world));
}

void TSummary::Stepped(const Flitters::TWorld& world)
{
    const TCensus census = TakeCensus(world);
    Observe(census);
    // Only a replacement leaves a flitter at age 1 after a step: ageing adds 1 to an age of at
    // least 1 and stops at the 32-bit limit.
    BirthCount += static_cast<std::uint64_t>(census.Newborn);
}

void TSummary::AppendRow(std::string& out, const TRun& run) const
{
    AppendCsvKeys(out, run);
    for (const std::int64_t v : { std::int64_t { Age }, std::int64_t { Health }, LifeLevel }) {
        AppendInt(out, v);
        out += ',';
    }
    // Start must have run, or Rows is 0 and the mean has no value. Levels 10 and 11 give 21 / 2 =
    // 10.5.
    AppendReal(out, static_cast<double>(LifeLevelSum) / static_cast<double>(Rows));
    out += ',';
    AppendInt(out, MaxLifeLevel);
    out += ',';
    AppendInt(out, static_cast<std::int64_t>(BirthCount));
    out += '\n';
}

int Main(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    TOptions options;
    std::optional<TOutputFile> file;
    try {
        options = ParseOptions(argc, argv);
        if (!options.Help && options.Output)
            file.emplace(*options.Output);
    } catch (const TUsageError& e) {
        std::fprintf(err, "aflitters-sim: %s\n", e.what());
        return 2;
    }
    if (options.Help) {
        Write(out, UsageText());
        return 0;
    }
    std::uint32_t seed;
    if (options.Seed) {
        seed = *options.Seed;
    } else {
        const auto ticks = std::chrono::system_clock::now().time_since_epoch().count();
        // Folds the upper half of the clock's count into the lower, so that the cut to 32 bits
        // still depends on both.
        seed = static_cast<std::uint32_t>(ticks ^ (ticks >> 32));
        // Printed even with --quiet, so that the sweep can be repeated with --seed.
        std::fprintf(err, "seed: %u\n", seed);
    }

    const TPlan plan(options, seed);
    std::FILE* sink = file ? file->Stream() : out;
    Write(sink, Header(options, plan));
    const unsigned jobs = options.Jobs.value_or(AvailableCores());
    const int fd = fileno(err);
    // fileno gives a negative number for a stream without a descriptor, and isatty is then not
    // asked.
    std::FILE* progress = !options.Quiet && fd >= 0 && isatty(fd) ? err : nullptr;
    TSweepResult result = RunSweep(options, plan, jobs, sink, progress, StopSignal());

    // The signal is looked at before the result, so a sweep stopped by then is not committed even
    // if its last run got done. SIGINT is 2, which gives 130.
    if (const int signal = StopSignal().load()) {
        if (file)
            file->Discard();
        std::fflush(out);
        return 128 + signal;
    }
    // An empty text means success; a failure in Commit thus falls into the error branch below
    // although Status is Done.
    if (result.Status == TSweepResult::Done)
        result.Error = file ? file->Commit() : std::string();
    if (result.Status != TSweepResult::Done || !result.Error.empty()) {
        if (file)
            file->Discard();
        std::fprintf(err, "aflitters-sim: %s\n", result.Error.c_str());
        return 1;
    }
    // Flushed first, so that a failed write of buffered rows shows in ferror.
    std::fflush(out);
    return std::ferror(out) ? 1 : 0;
}

} // namespace Sim
