// The runner as a whole: its rows, its determinism and its refusals of bad input.
#include "SimHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A row is written at set-up and whenever the step is a multiple of --every: 10 steps with --every
// 4 give steps 0, 4 and 8. Step 10 gets no row of its own, so the header and three rows make 4
// lines.
TEST(Runner, PrintsACsvRowAfterSetUpAndAfterEveryKthStep)
{
    const Result r = RunSim({ "--seed", "1", "--steps", "10", "--every", "4" });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "step,step_count,avg_age,avg_health,life_level");
    // The set-up row precedes any step, so it is compared whole. The later rows are compared only
    // up to the comma after step_count, which also rules out a longer number such as 40.
    EXPECT_EQ(lines[1], "0,0,1,20,21");
    EXPECT_EQ(lines[2].substr(0, 4), "4,4,");
    EXPECT_EQ(lines[3].substr(0, 4), "8,8,");
}

// step_count runs up to 30001 and then restarts at 1, not at 0, while step goes on. The two runs
// place their last row on either side of that change.
TEST(Runner, StepCountWrapsWhileStepKeepsCounting)
{
    // With --every 30001, only steps 0 and 30001 are multiples within the 30002 steps, so the long
    // run prints just the header and two rows.
    const Result r = RunSim({ "--seed", "3", "--steps", "30002", "--every", "30001" });
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2].substr(0, 12), "30001,30001,");
    const Result next = RunSim({ "--seed", "3", "--steps", "30002", "--every", "30002" });
    // at(2) throws when the row is absent, so a run that failed early fails the test here instead
    // of reading past the end.
    EXPECT_EQ(Lines(next.out).at(2).substr(0, 8), "30002,1,");
}

// A trace has no header: each line is one JSON object, so 2 steps give 3 lines, for steps 0, 1 and
// 2.
TEST(Runner, TraceIsTheWholeWorldAsJsonLines)
{
    const Result r = RunSim({ "--seed", "9", "--steps", "2", "--trace", "--food-gain", "50" });
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 3u);
    const std::string& first = lines[0];
    // rfind with position 0 can match only at the start of the string, which makes it a prefix
    // test; it gives npos when the line begins differently.
    EXPECT_EQ(
        first.rfind(
            "{\"step\": 0, \"step_count\": 0, \"food_centre\": [0, 0], \"flitters\": [{\"x\": ", 0),
        0u)
        << first;
    // Counts matches in the set-up line only. Each search resumes one character after the last
    // match, so the loop ends once find returns npos.
    auto count = [&](const std::string& needle) {
        std::size_t n = 0;
        for (std::size_t at = first.find(needle); at != std::string::npos;
             at = first.find(needle, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("\"strength\": "), 20u);
    EXPECT_EQ(count("\"food_pull\": "), 20u);
    EXPECT_EQ(count("\"centre_pull\": "), 20u);
    // The closing brace in the needle pins amount as the last field of its object and keeps a
    // value such as 200 from matching.
    EXPECT_EQ(count("\"amount\": 20}"), 30u);
    EXPECT_EQ(first.substr(first.size() - 2), "]}");
    EXPECT_EQ(lines[1].rfind("{\"step\": 1, \"step_count\": 1, ", 0), 0u);
}

// 4294967295 is the largest seed accepted. The run with the seed one lower must differ, which
// shows that the seed really reaches the world and that equal traces are not just constant output.
TEST(Runner, SameSeedSameTraceAndAClockSeedCanBeRepeated)
{
    const Result a
        = RunSim({ "--seed", "4294967295", "--steps", "300", "--trace", "--food-gain", "25" });
    const Result b
        = RunSim({ "--seed", "4294967295", "--steps", "300", "--trace", "--food-gain", "25" });
    const Result c
        = RunSim({ "--seed", "4294967294", "--steps", "300", "--trace", "--food-gain", "25" });
    EXPECT_EQ(a.out, b.out);
    EXPECT_NE(a.out, c.out);

    // Without --seed the runner picks one and reports it on stderr, so that the run can be
    // repeated.
    const Result clock = RunSim({ "--steps", "50" });
    ASSERT_EQ(clock.status, 0);
    ASSERT_EQ(clock.err.rfind("seed: ", 0), 0u) << clock.err;
    // Cuts off the 6 characters of "seed: " and the final newline: "seed: 42\n" has 9 characters,
    // so 9 - 7 = 2 are taken from position 6. The prefix assertion above must come first, since
    // substr throws when the text is shorter than 6.
    const std::string seed = clock.err.substr(6, clock.err.size() - 7);
    EXPECT_EQ(RunSim({ "--steps", "50", "--seed", seed }).out, clock.out);
}

TEST(Runner, BadInputGetsOneLineNamingTheOptionAndExitStatusTwo)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        // A part of the message that must appear somewhere in stderr, not the whole line.
        const char* mentions;
    };
    // Values with control characters are passed raw and expected back escaped: a real newline
    // between 1 and 2 must appear as a backslash and an n. The 10 by 5 garden has 50 cells, one
    // below the minimum of 51.
    const Case cases[] = {
        { "unknown option", { "--colour", "red" }, "--colour" },
        { "missing value", { "--steps" }, "--steps" },
        { "non-numeric", { "--seed", "abc" }, "--seed" },
        { "trailing junk", { "--steps", "10x" }, "--steps" },
        { "seed too large", { "--seed", "4294967296" }, "0 to 4294967295" },
        { "negative seed", { "--seed", "-1" }, "--seed" },
        { "food gain above 50", { "--food-gain", "51" }, "--food-gain" },
        { "win prize below -25", { "--win-prize", "-26" }, "-25 to 25" },
        { "lost prize above 25", { "--lost-prize", "26" }, "--lost-prize" },
        { "width 0", { "--width", "0" }, "--width" },
        { "height too large", { "--height", "10001" }, "1 to 10000" },
        { "every 0", { "--every", "0" }, "--every" },
        { "garden too small", { "--width", "10", "--height", "5" }, "at least 51 cells" },
        { "stray argument", { "--seed", "1", "extra" }, "extra" },
        { "empty value", { "--seed=" }, "--seed" },
        { "a value for a flag", { "--trace=no" }, "--trace takes no value" },
        { "a newline in a value stays on one line", { "--seed", "1\n2" }, "\"1\\n2\"" },
        { "terminal escapes are not echoed raw", { "--steps", "\x1b[31m" }, "\"\\x1b[31m\"" },
        { "unknown column", { "--columns", "step,strength" },
            "--columns has no column \"strength\"; the columns are step, step_count, " },
        { "repeated column", { "--columns", "meals,step,meals" },
            "--columns names \"meals\" more than once; the columns are " },
        { "empty column list", { "--columns", "" },
            "--columns takes a comma list of column names" },
        { "no column list", { "--columns=" },
            "--columns needs a comma list of column names (step, step_count, " },
        { "no column list at the end", { "--seed", "3", "--columns" }, "contests, regrown, mean_generation, max_generation)" },
        { "empty column name", { "--columns", "step,,births" },
            "--columns has an empty name in \"step,,births\"; the columns are " },
        { "column names list the accepted ones", { "--columns", "x" },
            "food_centre_y, births, meals, contests, regrown, mean_generation, max_generation" },
        { "columns with the trace", { "--trace", "--columns", "step" },
            "--columns does not apply to --trace" },
        { "agents with the trace", { "--agents", "--trace" }, "--agents and --trace" },
        { "agents with the summary", { "--summary", "--agents" }, "--agents and --summary" },
        { "agents with columns", { "--agents", "--columns", "step" },
            "--columns does not apply to --agents" },
        { "agents takes no value", { "--agents=1" }, "--agents takes no value" },
        { "mutation above 1", { "--mutation", "1.01" }, "--mutation takes a number from 0 to 1" },
        { "mutation not a number", { "--mutation", "nan" }, "not \"nan\"" },
        { "mutation range past its end", { "--mutation", "0:1.5:0.5" }, "(both ends in range)" },
        { "negative health loss", { "--health-loss", "-1" }, "--health-loss takes a whole number from 0" },
        { "offspring health too high", { "--offspring-health", "1000001" }, "--offspring-health" },
        { "no food amount", { "--food-amount", "0" }, "--food-amount takes a whole number from 1" },
        { "unknown contest rule", { "--contest", "symmetric,fair" },
            "--contest takes symmetric, lost-prize or a comma list of them" },
        { "lineage of neither word", { "--lineage", "l.csv", "--lineage-of", "dead" },
            "--lineage-of takes all or living, not \"dead\"" },
        { "lineage of without the file", { "--lineage-of", "all" }, "--lineage-of needs --lineage" },
        { "lineage without {run} in a sweep", { "--health-loss", "1,2", "--lineage", "l.csv" },
            "--lineage in a sweep of 2 runs needs {run}" },
        { "lineage into a missing directory", { "--lineage", "/nonexistent/l.csv" },
            "--lineage takes a regular file in an existing, writable directory" },
    };
    // The checks are EXPECTs, so one failing case does not hide those after it; the name tells
    // which case failed.
    for (const auto& c : cases) {
        const Result r = RunSim(c.args);
        EXPECT_EQ(r.status, 2) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_NE(r.err.find(c.mentions), std::string::npos) << c.name << ": " << r.err;
        // Exactly one newline means that the message is a single line, even when the refused value
        // contains a newline itself.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
        EXPECT_EQ(r.err.rfind("aflitters-sim: ", 0), 0u) << c.name;
    }
}

// A garden of 51 by 1 has exactly the 51 cells required, and the seed, food gain and prizes each
// sit on a limit whose neighbour beyond it is refused.
TEST(Runner, AcceptsTheEdgesOfEveryRange)
{
    const Result r = RunSim({ "--seed", "0", "--steps", "3", "--food-gain", "50", "--win-prize",
        "-25", "--lost-prize", "25", "--width", "51", "--height", "1" });
    EXPECT_EQ(r.status, 0) << r.err;
    // With no --every each step gets a row: the header, set-up and 3 steps make 5 lines.
    EXPECT_EQ(Lines(r.out).size(), 5u);
    const Result help = RunSim({ "--help" });
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--food-gain"), std::string::npos);
}

} // namespace
