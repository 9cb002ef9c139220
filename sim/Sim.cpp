#include "Sim.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <chrono>
#include <limits>
#include <system_error>

namespace Sim {

namespace {

    template <typename T>
    T ParseWhole(const std::string& option, const std::string& text, T low, T high)
    {
        T value {};
        const char* end = text.data() + text.size();
        auto [ptr, ec] = std::from_chars(text.data(), end, value);
        if (text.empty() || ec != std::errc {} || ptr != end || value < low || value > high)
            throw TUsageError(option + " takes a whole number from " + std::to_string(low) + " to "
                + std::to_string(high) + ", not \"" + text + "\"");
        return value;
    }

    void AppendInt(std::string& out, std::int64_t v)
    {
        char buf[24];
        auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
        out.append(buf, ptr);
    }

    void AppendReal(std::string& out, double v)
    {
        char buf[32];
        auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
        out.append(buf, ptr);
    }

    void Write(std::FILE* f, const std::string& s)
    {
        std::fwrite(s.data(), 1, s.size(), f);
    }

} // namespace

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
           "  --help          show this text\n";
}

TOptions ParseOptions(int argc, const char* const* argv)
{
    CLI::App app { "aflitters-sim" };
    app.set_help_flag(); // --help is handled here, so its text is ours
    std::optional<std::string> seed, steps, foodGain, winPrize, lostPrize, width, height, every;
    bool trace = false, help = false;
    app.add_option("--seed", seed);
    app.add_option("--steps", steps);
    app.add_option("--food-gain", foodGain);
    app.add_option("--win-prize", winPrize);
    app.add_option("--lost-prize", lostPrize);
    app.add_option("--width", width);
    app.add_option("--height", height);
    app.add_option("--every", every);
    app.add_flag("--trace", trace);
    app.add_flag("--help", help);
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
    o.Help = help;
    constexpr auto maxSteps = std::numeric_limits<std::int64_t>::max();
    if (seed)
        o.Seed = ParseWhole<std::uint32_t>(
            "--seed", *seed, 0, std::numeric_limits<std::uint32_t>::max());
    if (steps)
        o.Steps = ParseWhole<std::uint64_t>("--steps", *steps, 0, maxSteps);
    if (foodGain)
        o.FoodGain = ParseWhole<std::int32_t>("--food-gain", *foodGain, 0, 50);
    if (winPrize)
        o.WinPrize = ParseWhole<std::int32_t>("--win-prize", *winPrize, -25, 25);
    if (lostPrize)
        o.LostPrize = ParseWhole<std::int32_t>("--lost-prize", *lostPrize, -25, 25);
    if (width)
        o.Width = ParseWhole<std::int32_t>("--width", *width, 1, 10000);
    if (height)
        o.Height = ParseWhole<std::int32_t>("--height", *height, 1, 10000);
    if (every)
        o.Every = ParseWhole<std::uint64_t>("--every", *every, 1, maxSteps);
    if (std::int64_t { o.Width } * o.Height < Flitters::MinFieldCells)
        throw TUsageError("--width and --height give a garden of " + std::to_string(o.Width) + " x "
            + std::to_string(o.Height) + " cells; it needs at least "
            + std::to_string(Flitters::MinFieldCells) + " cells");
    return o;
}

Flitters::TWorld MakeWorld(const TOptions& options, std::uint32_t seed)
{
    Flitters::TWorld world;
    world.Random.Seed(seed);
    world.FieldWidth = options.Width;
    world.FieldHeight = options.Height;
    world.FoodGain = options.FoodGain;
    world.WinPrize = options.WinPrize;
    world.LostPrize = options.LostPrize;
    Flitters::InitPopulation(world);
    return world;
}

void AppendCsvRow(std::string& out, const Flitters::TWorld& world, std::uint64_t step)
{
    const std::int32_t age = Flitters::AverageAge(world);
    const std::int32_t health = Flitters::AverageHealth(world);
    AppendInt(out, static_cast<std::int64_t>(step));
    out += ',';
    AppendInt(out, world.StepCount);
    out += ',';
    AppendInt(out, age);
    out += ',';
    AppendInt(out, health);
    out += ',';
    AppendInt(out, std::int64_t { age } + health);
    out += '\n';
}

void AppendTraceRow(std::string& out, const Flitters::TWorld& world, std::uint64_t step)
{
    out += "{\"step\": ";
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

int Main(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    TOptions options;
    try {
        options = ParseOptions(argc, argv);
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
        seed = static_cast<std::uint32_t>(ticks ^ (ticks >> 32));
        std::fprintf(err, "seed: %u\n", seed);
    }

    Flitters::TWorld world = MakeWorld(options, seed);
    const auto append = options.Trace ? AppendTraceRow : AppendCsvRow;
    std::string buffer;
    buffer.reserve(1 << 16);
    if (!options.Trace)
        buffer += CsvHeader;
    append(buffer, world, 0);
    for (std::uint64_t step = 1; step <= options.Steps; ++step) {
        Flitters::StepPopulation(world);
        if (step % options.Every == 0)
            append(buffer, world, step);
        if (buffer.size() >= (1 << 16) - 4096) {
            Write(out, buffer);
            buffer.clear();
        }
    }
    Write(out, buffer);
    std::fflush(out);
    return std::ferror(out) ? 1 : 0;
}

} // namespace Sim
