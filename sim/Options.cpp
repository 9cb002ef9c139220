/*
 * Turns the command line into a TOptions in two stages. TArguments first reads all of argv against
 * the option table and keeps the raw text of each value; ParseOptions then asks for every option
 * by name, converts the texts that were given and leaves the defaults for the rest. Checks on
 * combinations of options come after the conversions they depend on, above all those that need the
 * size of the sweep, which is read from the run filled in so far. Bad input ends the parse with a
 * TUsageError at the first problem found, so a partly filled result is not returned.
 */
#include "Options.h"

#include "ColourName.h"
#include "Columns.h"
#include "Echo.h"
#include "Flitters.h"
#include "OptionTable.h"
#include "ValueText.h"
#include "Picture.h"
#include "Video.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace Sim {

namespace {

    // Takes the name without any =value, so the message does not repeat the value. A name with a
    // single dash, such as -x, gets no suggestion and is pointed to --help.
    [[noreturn]] void UnknownOption(std::string_view name)
    {
        const TOptionDef* close = name.substr(0, 2) == "--" ? Closest(name) : nullptr;
        throw TUsageError("unknown option " + Engine::Echoed(name)
            + (close ? std::string(" (did you mean ") + close->Name + "?)" : " (see --help)"));
    }

    // The command line read once against the option table: the value of each option given and
    // which flags were given. Refuses unknown options (suggesting a close name), stray
    // arguments, a missing value, an option given twice and a value for a flag. An option that
    // takes a value takes the next argument, whatever it is, unless it was given as
    // --name=value; a flag may be given more than once.
    class TArguments {
    public:
        TArguments(int argc, const char* const* argv)
        {
            for (int i = 1; i < argc; ++i) {
                const std::string_view arg(argv[i]);
                // Ends the options. As no plain arguments are taken, a last -- is accepted and
                // anything after it is refused.
                if (arg == "--") {
                    if (i + 1 < argc)
                        throw TUsageError("unexpected argument \"" + std::string(argv[i + 1])
                            + "\" (see --help)");
                    return;
                }
                // A lone - and a dash before a digit, such as -5, count as stray arguments, not as
                // unknown options. A negative value after its option does not get here, as the
                // option has already taken it.
                const bool looksLikeOption
                    = arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9');
                if (!looksLikeOption)
                    throw TUsageError(
                        "unexpected argument \"" + std::string(arg) + "\" (see --help)");
                // The first = splits the argument, so a value may hold more of them: --output=a=b
                // gives the value a=b. Without one, equals is npos and substr takes the whole
                // argument as the name.
                const auto equals = arg.find('=');
                const std::string_view name = arg.substr(0, equals);
                const TOptionDef* option = FindOption(name);
                if (!option)
                    UnknownOption(name);
                if (!option->Value) {
                    if (equals != std::string_view::npos)
                        throw TUsageError(std::string(name) + " takes no value, not \""
                            + Engine::Echoed(arg) + "\"");
                    Flags.push_back(option);
                    continue;
                }
                // Refuses --seed= with nothing after it. Without an =, npos + 1 wraps to 0, which
                // cannot equal the size of an argument of two or more characters. An empty
                // argument of its own, as in --output "", passes here and is left to the checks on
                // the value.
                if (equals + 1 == arg.size())
                    throw TUsageError(std::string(name) + " needs " + option->Needs + ", not \"\"");
                if (Find(option))
                    throw TUsageError(std::string(name) + " may be given only once");
                // Moving i on takes the next argument as the value and keeps the loop from reading
                // it as an option: with --seed 7 at positions 1 and 2, the loop goes on at 3.
                if (equals != std::string_view::npos)
                    Values.emplace_back(option, std::string(arg.substr(equals + 1)));
                else if (++i == argc)
                    throw TUsageError(std::string(name) + " needs " + option->Needs);
                else
                    Values.emplace_back(option, argv[i]);
            }
        }

        std::optional<std::string> Value(std::string_view name) const
        {
            const std::string* value = Find(Known(name));
            return value ? std::optional<std::string>(*value) : std::nullopt;
        }

        bool Flag(std::string_view name) const
        {
            return std::find(Flags.begin(), Flags.end(), Known(name)) != Flags.end();
        }

    private:
        // Both lookups compare pointers, not names, so FindOption must give the same entry for a
        // name each time. An unknown name here is a mistake in this program and not the user's,
        // hence the logic_error; as ParseOptions asks for every name on each call, it shows on the
        // first command line that TArguments accepts.
        static const TOptionDef* Known(std::string_view name)
        {
            const TOptionDef* option = FindOption(name);
            if (!option)
                throw std::logic_error("no option " + std::string(name));
            return option;
        }

        const std::string* Find(const TOptionDef* option) const
        {
            for (const auto& [given, value] : Values)
                if (given == option)
                    return &value;
            return nullptr;
        }

        std::vector<std::pair<const TOptionDef*, std::string>> Values;
        std::vector<const TOptionDef*> Flags;
    };

    using TGiven = std::optional<std::string>;

    // WxH: two whole numbers from 1 to the largest picture side, both even for a video.
    void ParseSize(TPictureOptions& p, const std::string& text, bool video)
    {
        // For 640x400 the x is at 3, giving 640 and 400. The test for npos must come first, as the
        // two substrings are the sides only once an x is there.
        const auto x = text.find('x');
        int width = 0, height = 0;
        const bool read = x != std::string::npos
            && ReadWhole(std::string_view(text).substr(0, x), width)
            && ReadWhole(std::string_view(text).substr(x + 1), height);
        // Evenness is asked for a video alone: 641x400 is accepted with --frames and refused with
        // --video. The message below spells the limits out as text, so it must follow a change of
        // MaxPictureSide.
        const auto side = [&](int v) {
            return v >= 1 && v <= Media::MaxPictureSide && (!video || v % 2 == 0);
        };
        if (!read || !side(width) || !side(height))
            throw TUsageError("--video-size takes WxH, a width and a height in pixels from "
                + std::string(video ? "2 to 10000, both even for a video (H.264 and VP9 need "
                                      "them even)"
                                    : "1 to 10000")
                + ", such as 640x400, not \"" + Engine::Echoed(text) + "\"");
        p.Width = width;
        p.Height = height;
    }

    // A file or folder name of a run, which in a sweep must hold {run}.
    std::string RunName(const char* option, const std::string& name, std::uint64_t runs)
    {
        if (name.empty())
            throw TUsageError(std::string(option) + " takes a "
                + (std::string_view(option) == "--frames" ? "folder" : "file") + " name, not \"\"");
        // With 6 runs, out.webm is refused and out-{run}.webm passes. The name goes back with
        // {run} still in it.
        if (runs > 1 && name.find("{run}") == std::string::npos)
            throw TUsageError(std::string(option) + " in a sweep of " + std::to_string(runs)
                + " runs needs {run} in the " + (std::string_view(option) == "--frames" ? "folder" : "file")
                + " name, for the run's number, not \"" + name + "\"");
        return name;
    }

    // Must be called once the sweep is complete in run, as TotalRuns decides whether the names
    // need {run}. Without picture options p keeps its defaults.
    void ParsePictures(TPictureOptions& p, const Engine::TRunConfig& run, const TGiven& video,
        const TGiven& frames, const TGiven& every, const TGiven& size, const TGiven& rate,
        const TGiven& colour)
    {
        if (video && frames)
            throw TUsageError("--video and --frames make the same pictures two ways; give one "
                              "of them");
        const char* setting = every ? "--video-every"
            : size                  ? "--video-size"
            : colour                ? "--colour"
                                    : nullptr;
        if (setting && !video && !frames)
            throw TUsageError(std::string(setting) + " needs --video or --frames, the pictures "
                                                     "it is for");
        if (rate && !video)
            throw TUsageError("--video-rate needs --video, the video it is for");
        if (video) {
            p.Video = RunName("--video", *video, run.TotalRuns());
            if (!Media::VideoFormatOf(p.Video))
                throw TUsageError("--video takes a file named .mp4 (H.264) or .webm (VP9), not \""
                    + Engine::Echoed(p.Video) + "\"");
        }
        if (frames)
            p.Frames = RunName("--frames", *frames, run.TotalRuns());
        if (every)
            p.Every = ParseWhole<std::uint64_t>(
                "--video-every", *every, 1, std::numeric_limits<std::int64_t>::max());
        if (size)
            ParseSize(p, *size, video.has_value());
        if (rate)
            p.Rate = ParseWhole("--video-rate", *rate, 1, Media::MaxFrameRate);
        if (colour) {
            const auto by = Media::ColourByFromName(*colour);
            if (!by)
                throw TUsageError("--colour takes one of " + Media::ColourByNames() + ", not \""
                    + Engine::Echoed(*colour) + "\"");
            p.Colour = *by;
        }
    }

} // namespace

// Options not given leave their fields at the defaults. --help and --version only set their
// fields: the other checks still run, so --help beside an unknown option is refused.
TOptions ParseOptions(int argc, const char* const* argv)
{
    const TArguments args(argc, argv);
    const auto value = [&](std::string_view name) { return args.Value(name); };
    const auto flag = [&](std::string_view name) { return args.Flag(name); };
    const auto flitters = value("--flitters"), food = value("--food");
    const auto seed = value("--seed"), steps = value("--steps"), foodGain = value("--food-gain"),
               winPrize = value("--win-prize"), lostPrize = value("--lost-prize"),
               width = value("--width"), height = value("--height"), every = value("--every"),
               runs = value("--runs"), jobs = value("--jobs"), shard = value("--shard"),
               output = value("--output"), columns = value("--columns"), save = value("--save"),
               saveEvery = value("--save-every"), load = value("--load"),
               metadata = value("--metadata"), mutation = value("--mutation"),
               healthLoss = value("--health-loss"), offspringHealth = value("--offspring-health"),
               foodAmount = value("--food-amount"), contest = value("--contest"),
               lineage = value("--lineage"), lineageOf = value("--lineage-of"),
               video = value("--video"), frames = value("--frames"),
               videoEvery = value("--video-every"), videoSize = value("--video-size"),
               videoRate = value("--video-rate"), colour = value("--colour");
    const bool trace = flag("--trace"), summary = flag("--summary"), agents = flag("--agents"),
               quiet = flag("--quiet"), help = flag("--help"), version = flag("--version");

    TOptions o;
    Engine::TRunConfig& run = o.Run;
    // Takes the first that applies; two of them together are refused near the end, so this order
    // does not decide a returned result.
    run.Report = summary ? Engine::TReport::Summary
        : trace          ? Engine::TReport::Trace
        : agents         ? Engine::TReport::Agents
                         : Engine::TReport::Rows;
    o.Quiet = quiet;
    o.Help = help;
    o.Version = version;
    constexpr auto maxSteps = std::numeric_limits<std::int64_t>::max();
    // 0 is a seed like the others, so SeedGiven, not the value, tells whether one was given.
    if (seed) {
        run.Seed = ParseWhole<std::uint32_t>(
            "--seed", *seed, 0, std::numeric_limits<std::uint32_t>::max());
        o.SeedGiven = true;
    }
    if (steps)
        run.Steps = ParseWhole<std::uint64_t>("--steps", *steps, 0, maxSteps);
    // The values of the sweep are stored from here to --runs. The calls to TotalRuns, MostFlitters
    // and MostFood must stay below them.
    if (flitters)
        run.FlitterCounts = ParseValues("--flitters", *flitters, Flitters::CountRange);
    if (food)
        run.FoodCounts = ParseValues("--food", *food, Flitters::CountRange);
    if (foodGain)
        run.FoodGains = ParseValues("--food-gain", *foodGain, Flitters::FoodGainRange);
    if (winPrize)
        run.WinPrizes = ParseValues("--win-prize", *winPrize, Flitters::PrizeRange);
    if (lostPrize)
        run.LostPrizes = ParseValues("--lost-prize", *lostPrize, Flitters::PrizeRange);
    if (mutation)
        run.Mutations = ParseReals(
            "--mutation", *mutation, Flitters::MutationRange.Low, Flitters::MutationRange.High);
    if (healthLoss)
        run.HealthLosses = ParseValues("--health-loss", *healthLoss, Flitters::HealthLossRange);
    if (offspringHealth)
        run.OffspringHealths
            = ParseValues("--offspring-health", *offspringHealth, Flitters::OffspringHealthRange);
    if (foodAmount)
        run.FoodAmounts = ParseValues("--food-amount", *foodAmount, Flitters::FoodAmountRange);
    if (contest)
        run.Contests = ParseContests("--contest", *contest);
    if (width)
        run.Width
            = ParseWhole("--width", *width, Flitters::SideRange.Low, Flitters::SideRange.High);
    if (height)
        run.Height
            = ParseWhole("--height", *height, Flitters::SideRange.Low, Flitters::SideRange.High);
    if (every)
        run.Every = ParseWhole<std::uint64_t>("--every", *every, 1, maxSteps);
    if (runs)
        run.Runs = ParseWhole<std::uint64_t>("--runs", *runs, 1, Engine::MaxRuns);
    if (jobs)
        o.Jobs = ParseWhole<unsigned>("--jobs", *jobs, 1, 1024);
    if (shard)
        run.Shard = ParseShard(*shard);
    if (columns) {
        // ParseColumns reports in the engine's own error type; it is turned into a TUsageError
        // with the same text, as for other bad arguments.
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
    if (metadata) {
        if (metadata->empty())
            throw TUsageError("--metadata takes a file name, not \"\"");
        o.Metadata = *metadata;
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
    // Called for its check alone: SavePath is already set and an empty name already refused, so
    // what remains is the need for {run} in a sweep.
    if (save)
        RunName("--save", *save, run.TotalRuns());
    if (lineage)
        run.LineagePath = RunName("--lineage", *lineage, run.TotalRuns());
    if (lineageOf) {
        if (!lineage)
            throw TUsageError("--lineage-of needs --lineage, the file it writes");
        if (*lineageOf != "all" && *lineageOf != "living")
            throw TUsageError("--lineage-of takes all or living, not \"" + *lineageOf + "\"");
        run.LineageOf = *lineageOf == "living" ? Engine::TLineageOf::Living : Engine::TLineageOf::All;
    }
    ParsePictures(o.Pictures, run, video, frames, videoEvery, videoSize, videoRate, colour);
    if (load) {
        if (load->empty())
            throw TUsageError("--load takes a file name, not \"\"");
        // The saved world fixes the sides and the counts, so these four options are refused rather
        // than ignored. When both of a pair are given, the message names only the first.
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
        // Set only with --load: without it these stay false even when the option was given. The
        // fields of run hold a default otherwise, so they alone could not show that a value came
        // from the command line.
        o.FoodGainGiven = foodGain.has_value();
        o.WinPrizeGiven = winPrize.has_value();
        o.LostPrizeGiven = lostPrize.has_value();
        o.MutationGiven = mutation.has_value();
        o.HealthLossGiven = healthLoss.has_value();
        o.OffspringHealthGiven = offspringHealth.has_value();
        o.FoodAmountGiven = foodAmount.has_value();
        o.ContestGiven = contest.has_value();
    }
    // The largest counts of the sweep must fit, each slot on a cell of its own and one free.
    const std::int64_t needed = Flitters::MinFieldCells(
        static_cast<std::size_t>(run.MostFlitters()), static_cast<std::size_t>(run.MostFood()));
    // Widened before the multiplication, so the product of two large sides is not computed in a
    // narrower type. Exactly the needed number of cells is enough. With --load the test still
    // runs, on the default sides and counts, as the options for them were refused above.
    if (std::int64_t { run.Width } * run.Height < needed)
        throw TUsageError("--width and --height give a garden of " + std::to_string(run.Width)
            + " x " + std::to_string(run.Height) + " cells; it needs at least "
            + std::to_string(needed) + " cells"
            + (flitters || food ? " for "
                        + Flitters::CountsText(static_cast<std::uint64_t>(run.MostFlitters()),
                            static_cast<std::uint64_t>(run.MostFood()))
                                : std::string()));
    // The limit on --runs bounds that option alone; this one bounds the whole sweep, lists of
    // values included: --runs at MaxRuns passes above and fails here once a list doubles the
    // sweep.
    if (run.TotalRuns() > Engine::MaxRuns)
        throw TUsageError("--flitters, --food, --food-gain, --win-prize, --lost-prize, the "
                          "rules' knobs and --runs give a sweep of more than "
            + std::to_string(Engine::MaxRuns) + " runs; it may have at most that many");
    if (summary && trace)
        throw TUsageError("--summary and --trace print different rows; give one of them");
    if (summary && every)
        throw TUsageError("--every does not apply to --summary, which takes every step");
    // --summary with --trace was refused above, so the message names the one that was given.
    if (agents && (trace || summary))
        throw TUsageError(std::string("--agents and ") + (trace ? "--trace" : "--summary")
            + " print different rows; give one of them");
    // With the next check, this leaves --columns to the plain rows and --summary.
    if (agents && columns)
        throw TUsageError("--columns does not apply to --agents, whose columns are fixed");
    if (trace && columns)
        throw TUsageError("--columns does not apply to --trace, which prints the whole world");
    // A seed from the clock would differ between shards started apart. A count of 1 splits
    // nothing, so it needs none.
    if (run.Shard.Count > 1 && !o.SeedGiven)
        throw TUsageError("--shard needs --seed, so that every shard has the same seeds");
    return o;
}

} // namespace Sim
