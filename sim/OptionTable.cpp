/*
 * Builds the table of command-line options, in titled groups, with the texts that say what value
 * each takes and what it does, and looks options up in it. The texts are put together once, at the
 * first call of OptionGroups, and many of their limits, defaults and column names come from the
 * engine's own values. FindOption wants an exact name, while Closest looks for a near one; both
 * walk the same table and give a pointer into it or null. No option's value is read or checked
 * here.
 */
#include "OptionTable.h"

#include "ColourName.h"
#include "Columns.h"
#include "CsvRows.h"
#include "Observation.h"
#include "RunConfig.h"
#include "Suggest.h"
#include "Summary.h"
#include "Video.h"

#include <algorithm>
#include <string>

namespace Sim {

namespace {

    using Flitters::CountRange;
    using Flitters::FoodGainRange;
    using Flitters::PrizeRange;
    using Flitters::SideRange;

    // Gives both ends as text: a range of -10 and 10 reads "-10 to 10". The option texts quote
    // their limits through this, so a changed range shows up in them without an edit.
    std::string Span(Flitters::TRange range)
    {
        return std::to_string(range.Low) + " to " + std::to_string(range.High);
    }

    // Says what a single number must be. --width and --height use it directly, as they take one
    // value and no list.
    std::string WholeIn(Flitters::TRange range)
    {
        return "a whole number from " + Span(range);
    }

    // Adds the sweep forms to WholeIn: limits of 0 and 10 give "a whole number from 0 to 10, a
    // comma list of them or a range start:stop:step". Using this in place of WholeIn only changes
    // the words; it does not make an option accept a list. --mutation and --contest spell out
    // their own text, as one takes real numbers and the other rule names.
    std::string ValuesIn(Flitters::TRange range)
    {
        return WholeIn(range) + ", a comma list of them or a range start:stop:step";
    }

} // namespace

// Gives all callers the same table. The statics are built at the first call in the order they
// stand, which matters because later ones read earlier ones; other threads wait until each is
// done. If building one throws, say for lack of memory, those already built stay and the next call
// tries that one again. Nothing changes the table afterwards, so pointers into it stay good until
// the program's statics are destroyed.
const std::vector<TGroup>& OptionGroups()
{
    // An untouched run configuration, from which the help quotes defaults such as the steps and
    // the garden's size. Its lists quoted below, such as FlitterCounts and WinPrizes, must each
    // hold a value, because front() on an empty vector is undefined.
    static const Engine::TRunConfig defaults;
    // The header a list of columns gives, without its line end.
    const auto listed = [](const std::vector<std::string>& columns) {
        std::string header = Engine::Csv::Header(columns, false);
        // Removes exactly one character, so the header must not be empty and must end in a single
        // newline; a line end of two characters would leave its first one in the middle of the
        // help.
        header.pop_back();
        return header;
    };
    // Takes the names from AcceptedColumns, as the help text below does, so the two lists cannot
    // differ.
    static const std::string columnsNeed
        = "a comma list of column names (" + Engine::AcceptedColumns() + ")";
    // Quotes two default lists because --summary has its own. Each plus needs a std::string on one
    // side, here the results of listed and AcceptedColumns: neighbouring literals are joined
    // without a plus, and a plus between two bare literals does not compile. The same goes for the
    // texts in the table.
    static const std::string columnsHelp = "the CSV columns, comma-separated, each once, in "
                                           "the order given (default "
        + listed(Engine::TObservation::DefaultColumns())
        + "; with --summary the end-of-run columns, default "
        + listed(Engine::TSummary::DefaultColumns())
        + ", whose event columns give totals over the run): " + Engine::AcceptedColumns()
        + "; births, meals, contests and regrown count the events since the previous row";
    // Each group holds a title, an introduction or nullptr, and its options. An option holds its
    // name with the dashes, the word for its value, what that value must be, and its help; a flag
    // has nullptr for the word and an empty third text. Numbers typed into the strings, such as
    // 0.3 for --mutation, 640x400 for --video-size and 25 for --video-rate, do not follow the code
    // that sets them and must be edited along with it. Some ranges serve two options: a changed
    // PrizeRange alters the texts of both --win-prize and --lost-prize.
    static const std::vector<TGroup> groups {
        { "Options", nullptr,
            {
                { "--seed", "N", "a whole number from 0 to 4294967295",
                    "seed of the world's random source, 0 to 4294967295 (default: taken "
                    "from the clock and printed on stderr)" },
                { "--steps", "N", "a whole number from 0 to 9223372036854775807",
                    "steps to run (default " + std::to_string(defaults.Steps) + ")" },
                { "--flitters", "N", ValuesIn(CountRange),
                    "flitters in the garden, " + Span(CountRange) + " (default "
                        + std::to_string(defaults.FlitterCounts.front()) + ")" },
                { "--food", "M", ValuesIn(CountRange),
                    "food items in the garden, " + Span(CountRange) + " (default "
                        + std::to_string(defaults.FoodCounts.front()) + ")" },
                { "--food-gain", "N", ValuesIn(FoodGainRange),
                    "health a meal brings, " + Span(FoodGainRange) + " (default "
                        + std::to_string(defaults.FoodGains.front()) + ")" },
                { "--win-prize", "N", ValuesIn(PrizeRange),
                    "health a contest moves, " + Span(PrizeRange) + " (default "
                        + std::to_string(defaults.WinPrizes.front()) + ")" },
                { "--lost-prize", "N", ValuesIn(PrizeRange),
                    "the Lost Prize setting, " + Span(PrizeRange) + " (default "
                        + std::to_string(defaults.LostPrizes.front()) + "; stored, not used)" },
                { "--width", "N", WholeIn(SideRange),
                    "garden width in cells, " + Span(SideRange) + " (default "
                        + std::to_string(defaults.Width) + ")" },
                { "--height", "N", WholeIn(SideRange),
                    "garden height in cells, " + Span(SideRange) + " (default "
                        + std::to_string(defaults.Height)
                        + "); width x height must be at least flitters + food + 1 cells ("
                        + std::to_string(Flitters::MinFieldCells(
                            Flitters::DefaultFlitterCount, Flitters::DefaultFoodCount))
                        + " by default)" },
                { "--every", "K", "a whole number from 1 to 9223372036854775807",
                    "print a row after every K-th step (default 1)" },
                { "--trace", nullptr, "",
                    "print the whole world as JSON Lines instead of CSV averages" },
                { "--columns", "LIST", columnsNeed, columnsHelp },
                { "--agents", nullptr, "",
                    "one CSV row per flitter instead: step, flitter, x, y, health, age, "
                    "strength, food_pull, centre_pull, id, generation" },
                { "--lineage", "FILE",
                    "a file name (with {run} for the run's number in a sweep of several runs)",
                    "write each run's phylogeny table to FILE, a CSV file with the columns id, "
                    "ancestor_list, blend_parent, origin_time, destruction_time, generation, "
                    "strength, food_pull, centre_pull, age, meals, children; put in place when "
                    "the run has finished; in a sweep FILE must hold {run}" },
                { "--lineage-of", "WHICH", "all or living",
                    "with --lineage: all (default) writes every individual, each as its life "
                    "ends, then the living; living writes only the living and their ancestors, "
                    "by id, at the end" },
                { "--help", nullptr, "", "show this text and exit" },
                { "--version", nullptr, "", "show the version and exit" },
            } },
        { "Rules",
            "The constants of the rules, each a knob whose default is the rule as it has "
            "always been.",
            {
                { "--mutation", "V",
                    "a number from 0 to 1, a comma list of them or a range start:stop:step",
                    "scale of an offspring's variation, 0 to 1 (default 0.3: a trait varies "
                    "by up to 15 % of the fittest parent's)" },
                { "--health-loss", "N", ValuesIn(Flitters::HealthLossRange),
                    "health a flitter loses at each step of ageing, "
                        + Span(Flitters::HealthLossRange) + " (default "
                        + std::to_string(Flitters::DefaultHealthLoss) + ")" },
                { "--offspring-health", "N", ValuesIn(Flitters::OffspringHealthRange),
                    "health an offspring is born with, " + Span(Flitters::OffspringHealthRange)
                        + " (default " + std::to_string(Flitters::DefaultOffspringHealth) + ")" },
                { "--food-amount", "N", ValuesIn(Flitters::FoodAmountRange),
                    "amount a food item is placed with, at set-up and when it grows again, "
                        + Span(Flitters::FoodAmountRange) + " (default "
                        + std::to_string(Flitters::DefaultFoodAmount) + ")" },
                { "--contest", "RULE", "symmetric, lost-prize or a comma list of them",
                    "symmetric (default): the winner of a contest gains the win prize and the "
                    "loser loses it; lost-prize: the winner gains the win prize and the "
                    "loser's health changes by the lost prize" },
            } },
        { "Sweeps",
            "--flitters, --food, --food-gain, --win-prize, --lost-prize and the rules' knobs "
            "also take a comma list (0,10,20) or a range start:stop:step (-10:10:5 is "
            "-10,-5,0,5,10; a real range's k-th value is start + k * step). Every "
            "combination is run, numbered 0, 1, 2, ... with flitters outermost, then food, "
            "then food gain, win prize, lost prize, mutation, health loss, offspring health, "
            "food amount, contest, then the repeats; run n uses seed (base seed + n) mod "
            "2^32. With more than one run, rows start with run,seed,food_gain,win_prize,"
            "lost_prize, followed by flitters,food when either count takes more than one "
            "value, then mutation, health_loss, offspring_health, food_amount and contest, "
            "each only when it takes more than one value.",
            {
                { "--runs", "R", "a whole number from 1 to 1000000000",
                    "runs of each parameter set (default 1; sweeps up to 10^9 runs)" },
                { "--summary", nullptr, "",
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
                { "--quiet", nullptr, "",
                    "no progress line (shown on stderr only when it is a terminal)" },
                { "--metadata", "FILE", "a file name",
                    "also write to FILE one JSON document of how the rows were made: the "
                    "program and version, the command line, every option as resolved (a "
                    "clock seed too), the runs and their seeds, the start and end times, the "
                    "host, its CPUs and the exit status" },
            } },
        { "Pictures",
            "Each run's garden as the World View draws it, the whole garden fitted into the "
            "picture: a frame of the world at the run's start and after every K-th step, the "
            "garden alone without a legend.",
            {
                { "--video", "FILE",
                    "a file name ending in .mp4 or .webm (with {run} for the run's number in a "
                    "sweep of several runs)",
                    "record each run as a video through the ffmpeg program: H.264 for a FILE "
                    "named .mp4, VP9 for .webm; written beside FILE and put in place when the "
                    "run ends (a run stopped by a signal keeps what it recorded, one that "
                    "fails keeps nothing); in a sweep FILE must hold {run}" },
                { "--frames", "DIR",
                    "a folder name (with {run} for the run's number in a sweep of several "
                    "runs)",
                    "write each run's frames as PNG files frame-000001.png, frame-000002.png, "
                    "... into DIR, made if it does not exist; in a sweep DIR must hold {run}" },
                { "--video-every", "K", "a whole number from 1 to 9223372036854775807",
                    "with --video or --frames, a frame after every K-th step (default 1)" },
                { "--video-size", "WxH",
                    "WxH, a width and a height in pixels from 1 to 10000 (even for --video)",
                    "with --video or --frames, the pictures' width and height in pixels, even "
                    "for a video (default 640x400)" },
                { "--video-rate", "N", "a whole number from 1 to 240",
                    "with --video, frames a second, 1 to 240 (default 25)" },
                { "--colour", "BY", "one of " + Media::ColourByNames(),
                    "with --video or --frames, what the flitters are coloured by: "
                        + Media::ColourByNames()
                        + " (default kind: the main window's colours; the others place a "
                          "value on a colour map, on the World View's fixed scales, food "
                          "grey)" },
            } },
        { "Saved worlds",
            "A saved world is one JSON document: the garden, the parameters and knobs, the "
            "step, the world as a --trace row shows it, its individuals and the state of its "
            "random source, so a run loaded from it goes on exactly as the saved one would "
            "have.",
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
                    "make a sweep of futures), and the rules' knobs replace its knobs; --seed re-seeds run n's random source with "
                    "(seed + n) mod 2^32, and without it the saved source goes on (a sweep "
                    "of several runs then needs --seed); --width and --height do not apply" },
            } },
    };
    // Handed out by reference, since FindOption and Closest return addresses of elements; into a
    // temporary copy those would dangle.
    return groups;
}

// Compares whole names, dashes and case included: "--seed" is found, while "--Seed", "seed" and
// "--seed=5" give nullptr. The first match wins, so a second entry of the same name would never be
// reached.
const TOptionDef* FindOption(std::string_view name)
{
    // Both loops must bind by reference: the address of a copy would be dead once the function
    // returns.
    for (const TGroup& group : OptionGroups())
        for (const TOptionDef& option : group.Options)
            if (name == option.Name)
                return &option;
    return nullptr;
}

// The option closest to an unknown name, when one is close enough to be what was meant.
const TOptionDef* Closest(std::string_view name)
{
    // Two lists filled in step: ClosestName searches names, and the index it gives picks the entry
    // from options. Both pushes must therefore happen for the same options, or later indexes would
    // lead to the wrong one. The groups are flattened, so numbering runs on across them: the first
    // group takes 0 to 16, and --mutation, the first of the rules, is 17.
    std::vector<const TOptionDef*> options;
    // Views, not copies, of names that outlive this call.
    std::vector<std::string_view> names;
    for (const TGroup& group : OptionGroups())
        for (const TOptionDef& option : group.Options) {
            options.push_back(&option);
            names.emplace_back(option.Name);
        }
    const auto close = Engine::ClosestName(name, names);
    // Asks whether there is an index, not whether it is above 0: index 0 is a real answer, --seed.
    // The pointer leads into the table and not into the local list, so it stays good after the
    // return.
    return close ? options[*close] : nullptr;
}

} // namespace Sim
