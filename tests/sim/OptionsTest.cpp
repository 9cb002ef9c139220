// The command line's own words: unknown options with a suggestion, missing values, the help
// generated from the option definitions, and --version.
#include "Options.h"
#include "SimHarness.h"
#include "ValueText.h"
#include "Version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

TEST(Options, UnknownOptionsAndMissingValuesAreNamedFirst)
{
    struct Case {
        std::vector<std::string> args;
        const char* line; // the whole of stderr, after "aflitters-sim: "
    };
    const Case cases[] = {
        { { "--foodgain", "20" }, "unknown option --foodgain (did you mean --food-gain?)" },
        { { "--seed", "1", "--food_gain=20" },
            "unknown option --food_gain (did you mean --food-gain?)" },
        { { "--sede", "1" }, "unknown option --sede (did you mean --seed?)" },
        { { "--step", "5" }, "unknown option --step (did you mean --steps?)" },
        { { "--sumary" }, "unknown option --sumary (did you mean --summary?)" },
        { { "--color", "red" }, "unknown option --color (did you mean --colour?)" },
        { { "--colours", "red" }, "unknown option --colours (did you mean --colour?)" },
        { { "--palette", "red" }, "unknown option --palette (see --help)" },
        { { "--xyz" }, "unknown option --xyz (see --help)" },
        { { "-s", "1" }, "unknown option -s (see --help)" },
        { { "--jobs" }, "--jobs needs a number from 1 to 1024" },
        { { "--seed", "1", "--shard" }, "--shard needs I/N, two whole numbers with 0 <= I < N" },
        { { "--seed=" }, "--seed needs a whole number from 0 to 4294967295, not \"\"" },
        { { "--seed", "1", "--seed", "2" }, "--seed may be given only once" },
        { { "--every=2", "--every", "3" }, "--every may be given only once" },
        { { "--seed", "1", "stray" }, "unexpected argument \"stray\" (see --help)" },
        { { "--", "--seed" }, "unexpected argument \"--seed\" (see --help)" },
        { { "--quiet=yes" }, "--quiet takes no value, not \"--quiet=yes\"" },
        { { "--fo\x1b[2Jgain" }, "unknown option --fo\\x1b[2Jgain (see --help)" },
    };
    for (const auto& c : cases) {
        const Result r = RunSim(c.args);
        EXPECT_EQ(r.status, 2) << c.line;
        EXPECT_EQ(r.out, "") << c.line;
        EXPECT_EQ(r.err, std::string("aflitters-sim: ") + c.line + "\n");
    }
}

// Echoed input cannot drive the terminal: C0 and C1 controls, as bytes or in UTF-8, are escaped;
// other text, in UTF-8 or not, is shown as given.
TEST(Options, EchoedControlCharactersAreEscaped)
{
    struct Case {
        const char* input;
        const char* shown;
    };
    const Case cases[] = {
        { "\x1b[31m", "\\x1b[31m" }, { "a\x7f", "a\\x7f" },
        { "\x9b"
          "31m",
            "\\x9b31m" }, // CSI as one byte
        { "\xc2\x9b"
          "31m",
            "\\xc2\\x9b31m" }, // CSI in UTF-8, U+009B
        { "\xc2\x80\xc2\x9f", "\\xc2\\x80\\xc2\\x9f" }, // both ends of the C1 range
        { "\xc2\xa0\xc3\xa9", "\xc2\xa0\xc3\xa9" }, // no-break space and e acute stay
        { "\xe2\x82\xac"
          "5",
            "\xe2\x82\xac"
            "5" }, // the euro sign's 0x82 is no control
        { "\xf0\x9f\x90\x9b", "\xf0\x9f\x90\x9b" }, // a four-byte character stays
        { "\xe2\x82", "\xe2\\x82" }, // a cut sequence: its C1 byte is escaped
        { "\xc0\x85", "\xc0\\x85" }, // an overlong form is no character
        { "\xe9t\xe9", "\xe9t\xe9" }, // Latin-1 text is no control
    };
    for (const auto& c : cases) {
        const Result r = RunSim({ "--seed", c.input });
        EXPECT_EQ(r.status, 2) << c.shown;
        EXPECT_EQ(r.err,
            std::string("aflitters-sim: --seed takes a whole number from 0 to 4294967295, not \"")
                + c.shown + "\"\n");
    }
}

// A value is taken as given, even one that starts with a dash, as the parser takes it.
TEST(Options, AValueMayLookLikeAnOption)
{
    const char* argv[] = { "aflitters-sim", "--win-prize", "-25,-5", "--lost-prize=-3" };
    const Sim::TOptions o = Sim::ParseOptions(std::size(argv), argv);
    EXPECT_EQ(o.Run.WinPrizes, (std::vector<std::int32_t> { -25, -5 }));
    EXPECT_EQ(o.Run.LostPrizes, (std::vector<std::int32_t> { -3 }));
}

// Every option the help shows is one the parser takes, and every option is shown.
// A real range's k-th value is start + k * step: a running sum of 0.1 would give 0.7 and, at
// the end, 0.9999999999999999 where 7 * 0.1 is 0.7000000000000001 and 10 * 0.1 is 1.
TEST(Options, RealRangesAreStartPlusKSteps)
{
    const std::vector<double> tenths = Sim::ParseReals("--mutation", "0:1:0.1", 0.0, 1.0);
    ASSERT_EQ(tenths.size(), 11u);
    EXPECT_EQ(tenths[7], 0.7000000000000001);
    EXPECT_EQ(tenths[10], 1.0);
    EXPECT_EQ(Sim::ParseReals("--mutation", "1:0:-0.25", 0.0, 1.0),
        (std::vector<double> { 1.0, 0.75, 0.5, 0.25, 0.0 }));
    EXPECT_EQ(Sim::ParseReals("--mutation", "0.3,-0,1", 0.0, 1.0),
        (std::vector<double> { 0.3, 0.0, 1.0 }));
    EXPECT_FALSE(std::signbit(Sim::ParseReals("--mutation", "-0", 0.0, 1.0)[0]));
    EXPECT_THROW(Sim::ParseReals("--mutation", "0:1:0", 0.0, 1.0), Sim::TUsageError);
    EXPECT_THROW(Sim::ParseReals("--mutation", "0:1:1e-9", 0.0, 1.0), Sim::TUsageError);
    EXPECT_THROW(Sim::ParseReals("--mutation", "inf", 0.0, 1.0), Sim::TUsageError);
}

TEST(Options, HelpListsExactlyTheOptionsTheParserTakes)
{
    struct Case {
        const char* name;
        const char* value; // a value it accepts, or nullptr for a flag
        const char* needs = nullptr; // an option it needs beside it
        const char* needsValue = "x"; // that option's value
    };
    const Case options[] = { { "--seed", "1" }, { "--steps", "5" }, { "--food-gain", "0:50:10" },
        { "--win-prize", "-3" }, { "--lost-prize", "4,5" }, { "--width", "60" },
        { "--height", "60" }, { "--every", "2" }, { "--trace", nullptr }, { "--help", nullptr },
        { "--version", nullptr }, { "--runs", "2" }, { "--summary", nullptr }, { "--jobs", "3" },
        { "--shard", "0/2" }, { "--output", "out.csv" }, { "--quiet", nullptr },
        { "--columns", "births,step" }, { "--agents", nullptr }, { "--save", "w.json" },
        { "--save-every", "5", "--save" }, { "--load", "w.json" }, { "--flitters", "2,3" },
        { "--food", "1:5:2" }, { "--metadata", "run.json" }, { "--mutation", "0.1,0.5" }, { "--health-loss", "0:4:2" },
        { "--offspring-health", "50" }, { "--food-amount", "5" }, { "--contest", "lost-prize" },
        { "--lineage", "l.csv" }, { "--lineage-of", "living", "--lineage" },
        { "--video", "v.webm" }, { "--frames", "pictures" },
        { "--video-every", "3", "--frames" }, { "--video-size", "64x40", "--frames" },
        { "--video-rate", "50", "--video", "v.mp4" }, { "--colour", "food-pull", "--frames" } };
    const Result help = RunSim({ "--help" });
    ASSERT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("Usage: aflitters-sim [options]\n", 0), 0u);
    std::set<std::string> shown;
    const std::regex optionLine("^  (--[a-z-]+)( [A-Z/]+)?( .*)?$");
    for (const auto& line : Lines(help.out)) {
        std::smatch m;
        EXPECT_LE(line.size(), 79u) << line;
        if (std::regex_match(line, m, optionLine)) {
            EXPECT_TRUE(shown.insert(m[1]).second) << "shown twice: " << line;
        }
    }
    std::set<std::string> expected;
    for (const auto& c : options) {
        expected.insert(c.name);
        std::vector<const char*> argv { "aflitters-sim", "--seed", "1", c.name };
        if (std::string(c.name) == "--seed")
            argv.resize(2);
        if (c.value)
            argv.push_back(c.value);
        if (c.needs) {
            argv.push_back(c.needs);
            argv.push_back(c.needsValue);
        }
        EXPECT_NO_THROW(Sim::ParseOptions(static_cast<int>(argv.size()), argv.data())) << c.name;
    }
    EXPECT_EQ(shown, expected);
}

TEST(Options, VersionIsTheProjectsVersion)
{
    const Result r = RunSim({ "--version" });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, std::string("aflitters-sim ") + AFlitters::Version + "\n");
    EXPECT_TRUE(std::regex_match(r.out, std::regex("aflitters-sim [0-9]+\\.[0-9]+(\\.[0-9]+)*\n")))
        << r.out;
}

// Help and version that cannot be written are a failure, not a success.
TEST(Options, HelpOrVersionIntoAFullDeviceExitsOne)
{
    for (const char* option : { "--help", "--version" }) {
        std::FILE* full = std::fopen("/dev/full", "w");
        ASSERT_NE(full, nullptr);
        char* errBuf = nullptr;
        std::size_t errLen = 0;
        std::FILE* err = open_memstream(&errBuf, &errLen);
        const char* argv[] = { "aflitters-sim", option };
        const int status = Sim::Main(2, argv, full, err);
        std::fclose(full);
        std::fclose(err);
        const std::string message(errBuf, errLen);
        std::free(errBuf);
        EXPECT_EQ(status, 1) << option;
        EXPECT_EQ(message.rfind("aflitters-sim: cannot write the ", 0), 0u) << message;
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    }
}

} // namespace
