// Sweeps: option parsing, run numbering and seeds, parallel and sharded runs, summaries,
// --output and stopping on a signal.
#include "Observation.h"
#include "Options.h"
#include "Plan.h"
#include "ProgressLine.h"
#include "Scheduler.h"
#include "SimHarness.h"
#include "StreamSink.h"
#include "Summary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The run number a CSV or JSON Lines row starts with.
std::uint64_t RunOf(const std::string& row)
{
    // A JSON Lines row has its number after the key, a CSV row has it at the very start. stoull
    // stops at the first non-digit, so "12,5,0" gives 12. A CSV header has no leading digit and
    // makes stoull throw, which is why callers take headers out before calling this.
    const std::string key = "{\"run\": ";
    return std::stoull(row.rfind(key, 0) == 0 ? row.substr(key.size()) : row);
}

// Joins shard outputs as the README does: the header once, then the rows sorted stably by run.
std::string JoinShards(const std::vector<std::string>& outputs, bool header)
{
    std::vector<std::string> rows;
    std::string joined;
    for (const auto& output : outputs) {
        auto lines = Lines(output);
        // The empty check keeps front() and erase() valid for an output without lines. Trace
        // output has no header, so with header false every line counts as a row.
        if (header && !lines.empty()) {
            // Only the first header met goes into the result. Each later one is still erased
            // below, since RunOf in the sort would throw on it.
            if (joined.empty())
                joined = lines.front() + "\n";
            lines.erase(lines.begin());
        }
        rows.insert(rows.end(), lines.begin(), lines.end());
    }
    // A run can have many rows, and agent output has several for one step. They compare equal
    // here, so only a stable sort keeps them in the order their shard wrote them.
    std::stable_sort(rows.begin(), rows.end(),
        [](const std::string& a, const std::string& b) { return RunOf(a) < RunOf(b); });
    for (const auto& row : rows)
        joined += row + "\n";
    return joined;
}

// ---- options ----

// A refusal: exit status 2, nothing on stdout, one line on stderr that mentions what it should.
void ExpectRefused(const Result& r, const char* name, const char* mentions)
{
    // These are EXPECTs, so one bad refusal shows all its mismatches and the caller's table goes
    // on to the next case.
    EXPECT_EQ(r.status, 2) << name;
    EXPECT_EQ(r.out, "") << name;
    EXPECT_NE(r.err.find(mentions), std::string::npos) << name << ": " << r.err;
    // Counting newlines checks two things at once: the message is not spread over several lines,
    // and its one line is ended.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << name << ": " << r.err;
}

TEST(SweepOptions, ValuesListsAndRangesExpandInTheOrderGiven)
{
    using V = std::vector<std::int32_t>;
    // The three lists are what the parsed options must hold after expansion. An option the case
    // leaves out must still give its default list: 0 for the food gain, 10 and -10 for the prizes.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        V food, win, lost;
    };
    // A range starts at its first value and adds the step while the end is not passed. So 0:10:3
    // gives 0, 3, 6, 9 and leaves out 12, 10:-10:-10 counts down to include -10, and 0:50:100
    // gives just 0. Negative values must be read as values, not as further options.
    const Case cases[] = {
        { "defaults", {}, { 0 }, { 10 }, { -10 } },
        { "single values", { "--food-gain", "20", "--win-prize", "-3", "--lost-prize", "0" },
            { 20 }, { -3 }, { 0 } },
        { "lists keep order and repeats", { "--food-gain", "20,0,20", "--win-prize", "5,-5" },
            { 20, 0, 20 }, { 5, -5 }, { -10 } },
        { "range with both ends", { "--win-prize", "-10:10:5" }, { 0 }, { -10, -5, 0, 5, 10 },
            { -10 } },
        { "range downward", { "--lost-prize", "10:-10:-10" }, { 0 }, { 10 }, { 10, 0, -10 } },
        { "range stopping short of its end", { "--food-gain", "0:10:3" }, { 0, 3, 6, 9 }, { 10 },
            { -10 } },
        { "range of one value", { "--food-gain", "7:7:1" }, { 7 }, { 10 }, { -10 } },
        { "range step past the end", { "--food-gain", "0:50:100" }, { 0 }, { 10 }, { -10 } },
        { "whole range of a prize", { "--win-prize=-25:25:50" }, { 0 }, { -25, 25 }, { -10 } },
        { "negative list after the option", { "--lost-prize", "-25,25" }, { 0 }, { 10 },
            { -25, 25 } },
    };
    for (const auto& c : cases) {
        const Sim::TOptions o = ParseArgs(c.args);
        EXPECT_EQ(o.Run.FoodGains, c.food) << c.name;
        EXPECT_EQ(o.Run.WinPrizes, c.win) << c.name;
        EXPECT_EQ(o.Run.LostPrizes, c.lost) << c.name;
    }
}

TEST(SweepOptions, RunsJobsShardsAndOutputAreRead)
{
    // Here --runs is 3 and --food-gain has two values, so the numbers checked below differ from
    // each other and a mix-up between fields would show.
    const char* argv[] = { "aflitters-sim", "--seed", "9", "--runs", "3", "--jobs", "8", "--shard",
        "2/5", "--output", "out.csv", "--summary", "--quiet", "--food-gain", "0,10" };
    const Sim::TOptions o = Sim::ParseOptions(std::size(argv), argv);
    EXPECT_EQ(o.Run.Runs, 3u);
    EXPECT_EQ(o.Jobs, 8u);
    EXPECT_EQ(o.Run.Shard.Index, 2u);
    EXPECT_EQ(o.Run.Shard.Count, 5u);
    EXPECT_EQ(o.Output, "out.csv");
    EXPECT_TRUE(o.Run.Report == Engine::TReport::Summary && o.Quiet);
    EXPECT_TRUE(o.SeedGiven);
    EXPECT_EQ(o.Run.Seed, 9u);
    // Two food gains times 3 repeats make 6. The total is that of the whole sweep and is not
    // divided among the 5 shards.
    EXPECT_EQ(o.Run.TotalRuns(), 6u);

    const char* none[] = { "aflitters-sim" };
    const Sim::TOptions d = Sim::ParseOptions(1, none);
    // One condition covers four fields: each must test false when its option was not given.
    EXPECT_FALSE(d.Jobs || d.Output || d.Quiet || d.SeedGiven);
    EXPECT_TRUE(d.Run.Report == Engine::TReport::Rows);
    EXPECT_EQ(d.Run.Shard.Count, 1u);
    EXPECT_EQ(d.Run.TotalRuns(), 1u);

    // 51 x 51 x 51 parameter sets times 7538 repeats is just below 10^9 runs.
    const char* largest[] = { "aflitters-sim", "--food-gain", "0:50:1", "--win-prize", "-25:25:1",
        "--lost-prize", "-25:25:1", "--runs", "7538" };
    // 51 x 51 x 51 is 132651, and 132651 x 7538 is 999923238. One more repeat passes the limit,
    // which the refusal test below uses.
    EXPECT_EQ(Sim::ParseOptions(std::size(largest), largest).Run.TotalRuns(), 999923238u);
}

// Every refusal: one line naming the option, exit status 2, nothing on stdout and no file.
TEST(SweepOptions, BadSweepInputIsRefusedAndWritesNothing)
{
    // What stderr must mention is mostly the option's name. Where the text is more specific, such
    // as "0 to 50" or "0 <= I < N", the message must also tell the user what is allowed.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* mentions;
    };
    // The cases sit on the edges of the rules: 51 is one above the largest food gain, 1000000001
    // one above the largest run count, and shard 2/2 one past the last index. In the sweep case
    // each option is valid alone, and only the product, 132651 x 7539 = 1000055889, is too large.
    const Case cases[] = {
        { "range step 0", { "--food-gain", "0:10:0" }, "--food-gain" },
        { "range step away from its end", { "--win-prize", "-10:10:-5" }, "--win-prize" },
        { "downward range with a rising step", { "--lost-prize", "10:0:20" }, "--lost-prize" },
        { "range end out of range", { "--food-gain", "0:60:10" }, "0 to 50" },
        { "range start out of range", { "--win-prize", "-30:0:5" }, "-25 to 25" },
        { "range of two parts", { "--food-gain", "0:10" }, "start:stop:step" },
        { "range of four parts", { "--food-gain", "0:10:5:1" }, "--food-gain" },
        { "range not numeric", { "--food-gain", "a:b:c" }, "--food-gain" },
        { "empty list", { "--food-gain", "" }, "--food-gain" },
        { "empty item", { "--win-prize", "1,,2" }, "--win-prize" },
        { "trailing comma", { "--win-prize", "1," }, "--win-prize" },
        { "list value out of range", { "--food-gain", "0,51" }, "0 to 50" },
        { "runs 0", { "--runs", "0" }, "--runs" },
        { "runs above 10^9", { "--runs", "1000000001" }, "--runs" },
        { "jobs 0", { "--jobs", "0" }, "--jobs" },
        { "jobs not numeric", { "--jobs", "all" }, "--jobs" },
        { "shard index equal to count", { "--seed", "1", "--shard", "2/2" }, "--shard" },
        { "shard count 0", { "--seed", "1", "--shard", "0/0" }, "0 <= I < N" },
        { "shard without a count", { "--seed", "1", "--shard", "1" }, "--shard" },
        { "shard negative", { "--seed", "1", "--shard", "-1/2" }, "--shard" },
        { "shard without a seed", { "--shard", "0/2" }, "--seed" },
        { "sweep above 10^9 runs",
            { "--food-gain", "0:50:1", "--win-prize", "-25:25:1", "--lost-prize", "-25:25:1",
                "--runs", "7539" },
            "--runs" },
        { "summary with trace", { "--summary", "--trace" }, "--summary" },
        { "summary with every", { "--summary", "--every", "2" }, "--every" },
    };
    TTempDir dir;
    for (const auto& c : cases) {
        // Each case names an output file in an empty directory, so a file created before the
        // options were fully checked would show up in the listing.
        const Result r = RunSim(With(c.args, { "--steps", "5", "--output", dir / "out.csv" }));
        ExpectRefused(r, c.name, c.mentions);
        EXPECT_TRUE(dir.Names().empty()) << c.name;
    }
    // Refused --output paths leave the directory as it was.
    ::mkfifo((dir / "fifo").c_str(), 0600);
    // The link's target does not exist. Opening the link for writing would create "nowhere", and
    // the comparison of names would catch that.
    fs::create_symlink(dir / "nowhere", dir / "broken");
    // Taken after the pipe and the link are made, so these two belong to the expected listing.
    const std::set<std::string> before = dir.Names();
    struct OutputCase {
        const char* name;
        std::string path;
    };
    // The paths fail for different reasons: no name at all, no parent directory, an existing
    // target that is not a regular file, or a name that can only be a directory.
    const OutputCase outputs[] = {
        { "empty name", "" },
        { "missing directory", dir / "no/such/dir/out.csv" },
        { "a directory", dir.Path.string() },
        { "a name ending in a slash", dir / "sub/" },
        { "a pipe", dir / "fifo" },
        { "a broken link", dir / "broken" },
    };
    for (const auto& c : outputs) {
        const Result r = RunSim({ "--seed", "1", "--steps", "5", "--output", c.path });
        ExpectRefused(r, c.name, "--output");
        EXPECT_EQ(dir.Names(), before) << c.name;
    }
    // The listing compares names only, so a pipe replaced by a regular file of the same name would
    // pass it. This check tells the two apart.
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
}

// ---- runs ----

TEST(Sweep, RunsAreNumberedParametersOuterRepeatsInnerAndSeedsWrap)
{
    // With --steps 0 each run gives just its starting row, which leaves the numbering and the
    // seeds as the only things that vary. Two food gains, two win prizes and two repeats make 8
    // runs.
    const Result r = RunSim({ "--seed", "4294967294", "--food-gain", "0,50", "--win-prize",
        "-5:5:10", "--lost-prize", "3", "--runs", "2", "--steps", "0" });
    ASSERT_EQ(r.status, 0) << r.err;
    // The seed is the base plus the run number, modulo 2^32: run 1 gets 4294967295, run 2 gets 0
    // and run 7 gets 5. It goes on counting across parameter sets instead of starting again for
    // each one. Repeats change fastest, then the win prize, then the food gain.
    const std::vector<std::string> expected = {
        "run,seed,food_gain,win_prize,lost_prize,step,step_count,avg_age,avg_health,life_level",
        "0,4294967294,0,-5,3,0,0,1,20,21",
        "1,4294967295,0,-5,3,0,0,1,20,21",
        "2,0,0,5,3,0,0,1,20,21",
        "3,1,0,5,3,0,0,1,20,21",
        "4,2,50,-5,3,0,0,1,20,21",
        "5,3,50,-5,3,0,0,1,20,21",
        "6,4,50,5,3,0,0,1,20,21",
        "7,5,50,5,3,0,0,1,20,21",
    };
    EXPECT_EQ(Lines(r.out), expected);

    const Result trace = RunSim({ "--seed", "7", "--runs", "2", "--steps", "0", "--trace" });
    const auto rows = Lines(trace.out);
    // Two runs with one row each. A header line would make it three.
    ASSERT_EQ(rows.size(), 2u);
    // rfind with position 0 can match only at the start, so this is a prefix test. The rest of the
    // row, the world itself, is left unchecked.
    EXPECT_EQ(rows[1].rfind("{\"run\": 1, \"seed\": 8, \"food_gain\": 0, \"win_prize\": 10, "
                            "\"lost_prize\": -10, \"step\": 0, \"step_count\": 0, ",
                  0),
        0u)
        << rows[1];
}

TEST(Sweep, OneRunKeepsTheRowsOfASingleRun)
{
    const Result plain = RunSim({ "--seed", "5", "--steps", "30", "--food-gain", "20" });
    // Every sweep option is given, but together they still mean one run: 20:20:5 expands to 20
    // alone and shard 0/1 is the whole. The output must therefore have no run, seed or parameter
    // columns.
    const Result sweep = RunSim({ "--seed", "5", "--steps", "30", "--food-gain", "20:20:5",
        "--runs", "1", "--jobs", "3", "--shard", "0/1" });
    ASSERT_EQ(plain.status, 0);
    EXPECT_EQ(sweep.out, plain.out);
    EXPECT_EQ(Lines(plain.out).at(0), "step,step_count,avg_age,avg_health,life_level");
}

TEST(Sweep, OutputIsByteIdenticalForEveryJobCount)
{
    // 3 food gains x 2 win prizes x 3 repeats make 18 runs, the factor used in the line counts
    // below.
    const std::vector<std::string> sweep = { "--seed", "77", "--food-gain", "0,25,50",
        "--win-prize", "-10,10", "--runs", "3", "--steps", "150" };
    struct Mode {
        std::vector<std::string> args;
        std::size_t lines;
    };
    // With --every 7, steps 0, 7, ... 147 are reported, 22 rows a run; step 150 is no multiple of
    // 7 and gets none. A trace has 151 rows a run, for steps 0 to 150, and no header. A summary
    // has one row a run. Agent output has 20 rows for each reported step.
    const Mode modes[] = {
        { { "--every", "7" }, 1 + std::size_t { 18 } * 22 },
        { { "--trace" }, std::size_t { 18 } * 151 },
        { { "--summary" }, 19u },
        { { "--every", "7", "--columns", AllColumns }, 1 + 18u * 22 },
        { { "--summary", "--columns", AllColumns }, 19u },
        { { "--agents", "--every", "7" }, 1 + 18u * 22 * 20 },
    };
    for (const auto& mode : modes) {
        const Result one = RunSim(With(With(sweep, mode.args), { "--jobs", "1" }));
        const Result eight = RunSim(With(With(sweep, mode.args), { "--jobs", "8" }));
        ASSERT_EQ(one.status, 0) << one.err;
        EXPECT_EQ(Lines(one.out).size(), mode.lines) << mode.args.back();
        // Comparing inside EXPECT_TRUE keeps a failure short. EXPECT_EQ would print both outputs
        // in full.
        EXPECT_TRUE(eight.out == one.out) << mode.args.back();
    }
}

// With tiny limits, workers ahead of the writer must wait for their turn and still give the rows
// in run order.
TEST(Sweep, HeldBackRunsWaitTheirTurnAndKeepRunOrder)
{
    struct Case {
        std::vector<const char*> args;
        std::size_t lines;
    };
    // Traces: a whole world a row; agents: 600 flitters' rows, about 24 KB a step, handed on
    // in chunks.
    const Case cases[] = {
        { { "--runs", "13", "--steps", "60", "--trace" }, std::size_t { 13 } * 61 },
        { { "--runs", "5", "--steps", "20", "--agents", "--flitters", "600", "--food", "600",
              "--width", "100", "--height", "100" },
            1 + std::size_t { 5 } * 21 * 600 },
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = { "aflitters-sim", "--seed", "3" };
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // Only the Run part of the options is kept. The job count comes from the schedule handed
        // to RunSweep, so one config serves all the schedules.
        const Engine::TRunConfig config
            = Sim::ParseOptions(static_cast<int>(argv.size()), argv.data()).Run;
        // Each call gets its own sink and poll, so no text carries over from one schedule to the
        // next. The sweep must report Done, since output cut short could not be compared.
        auto sweep = [&](const Engine::TSchedule& schedule) {
            Engine::TStringSink sink;
            Engine::TRunToEnd poll;
            const Engine::TSweepResult result = Engine::RunSweep(config, sink, poll, schedule);
            EXPECT_EQ(result.Status, Engine::TSweepResult::Done) << result.Error;
            return sink.Text;
        };
        // The reference is a sweep with one job and the schedule's default limits. Its line count
        // is checked first, so that the comparisons below cannot all agree on incomplete output.
        const std::string whole = sweep({ 1 });
        EXPECT_EQ(Lines(whole).size(), c.lines);
        const Engine::TSchedule tight[]
            = { { 0, 1, 2048, 512 }, { 0, 1, 1, 1 }, { 0, 3, 10000, 4096 } };
        // The schedule is taken by value because Jobs is changed for each count while the limits
        // stay those of the table. The counts go from one worker to 16, which is more than the 13
        // or 5 runs there are to share out.
        for (Engine::TSchedule schedule : tight)
            for (unsigned jobs : { 1u, 2u, 5u, 16u }) {
                schedule.Jobs = jobs;
                // argv[7] is "--trace" or "--agents" and so names the case. Adding an option
                // before it in the tables would change what the message shows.
                EXPECT_TRUE(sweep(schedule) == whole)
                    << argv[7] << ", " << jobs << " jobs, " << schedule.RunBytes << " bytes";
            }
    }
}

// The progress line goes only where it is sent, is erased at the end, and leaves the rows alone.
TEST(Sweep, ProgressGoesOnlyToItsOwnStream)
{
    const char* argv[] = { "aflitters-sim", "--seed", "8", "--runs", "6", "--steps", "50" };
    const Engine::TRunConfig config = Sim::ParseOptions(std::size(argv), argv).Run;
    // Nothing sets this, so the sweep runs to its end.
    const std::atomic<int> stop { 0 };
    // Index 0 holds the rows written without a progress line, 1 the rows written with one, and 2
    // the progress text itself. The loop's bool serves as the index for the first two.
    std::string texts[3];
    for (bool withProgress : { false, true }) {
        char *outBuf = nullptr, *progressBuf = nullptr;
        std::size_t outLen = 0, progressLen = 0;
        // open_memstream allocates the buffer and updates pointer and length on a flush or close.
        // The texts may be read only after the fclose calls below, and the buffers must then be
        // freed here.
        std::FILE* out = open_memstream(&outBuf, &outLen);
        std::FILE* progress = open_memstream(&progressBuf, &progressLen);
        Engine::TStreamSink rows(out);
        Sim::TProgressLine line(withProgress ? progress : nullptr, stop);
        Sim::TRowsBesideLine sink(rows, ::fileno(out), line);
        // The line is both the poll that RunSweep calls while it works and a part of the sink, so
        // it takes part in the sweep in two places.
        Engine::RunSweep(config, sink, line, { 3 });
        // Erase has to come before the streams are closed, because it still writes to the progress
        // stream.
        line.Erase();
        std::fclose(out);
        std::fclose(progress);
        texts[withProgress] = std::string(outBuf, outLen);
        if (withProgress)
            texts[2] = std::string(progressBuf, progressLen);
        std::free(outBuf);
        std::free(progressBuf);
    }
    EXPECT_EQ(texts[1], texts[0]);
    EXPECT_EQ(texts[2].rfind("\raflitters-sim: ", 0), 0u) << texts[2];
    EXPECT_NE(texts[2].find(" runs, "), std::string::npos) << texts[2];
    // The last four bytes are a carriage return and the escape sequence that clears to the end of
    // the line, so nothing is left on the terminal row.
    EXPECT_EQ(texts[2].substr(texts[2].size() - 4), "\r\x1b[K");
}

TEST(Sweep, ShardsTogetherAreTheWholeSweep)
{
    // 2 food gains x 3 win prizes x 2 repeats make 12 runs, against which the shard counts below
    // are chosen.
    const std::vector<std::string> sweep = { "--seed", "1000", "--food-gain", "10,40",
        "--win-prize", "0,5,25", "--runs", "2", "--steps", "40" };
    const std::vector<std::vector<std::string>> modes
        = { { "--every", "10" }, { "--summary" }, { "--trace", "--every", "10" },
              { "--agents", "--every", "10" }, { "--every", "10", "--columns", AllColumns } };
    for (const auto& mode : modes) {
        const auto args = With(sweep, mode);
        const Result whole = RunSim(args);
        ASSERT_EQ(whole.status, 0) << whole.err;
        // 2 shards divide the 12 runs evenly and 5 do not, 12 give one run each, and with 13 the
        // last shard has no run at all but must still exit with 0.
        for (int count : { 2, 5, 12, 13 }) {
            std::vector<std::string> outputs;
            for (int index = 0; index < count; ++index) {
                const std::string shard = std::to_string(index) + "/" + std::to_string(count);
                const Result part = RunSim(With(args, { "--shard", shard }));
                ASSERT_EQ(part.status, 0) << part.err;
                for (const auto& row : Lines(part.out)) {
                    // Header lines are passed over because RunOf cannot read them.
                    if (row.rfind("run,", 0) != 0) {
                        // Run r belongs to shard r modulo the count: of 5 shards, shard 2 has runs
                        // 2 and 7. Neighbouring runs land in different shards, which is why
                        // joining needs a sort and not just appending.
                        EXPECT_EQ(RunOf(row) % count, std::uint64_t(index)) << shard;
                    }
                }
                outputs.push_back(part.out);
            }
            EXPECT_TRUE(JoinShards(outputs, mode[0] != "--trace") == whole.out)
                << count << " shards " << mode[0];
        }
    }
}

TEST(Sweep, ARunRepeatedAloneWithItsSeedGivesTheSameRows)
{
    // 3 x 2 x 2 parameter sets with 2 repeats make 24 runs. The base seed is chosen so that the
    // wrap falls inside the sweep: run 5 gets 4294967295 and run 6 gets 0.
    const std::vector<std::string> sweep
        = { "--seed", "4294967290", "--food-gain", "0:50:25", "--win-prize", "-20,20",
              "--lost-prize", "-7,7", "--runs", "2", "--steps", "90", "--every", "3" };
    const Result whole = RunSim(sweep);
    ASSERT_EQ(whole.status, 0) << whole.err;
    std::map<std::uint64_t, std::string> rowsOf; // run -> its rows without the keys
    std::map<std::uint64_t, std::vector<std::string>> keysOf;
    for (const auto& row : Lines(whole.out)) {
        if (row.rfind("run,", 0) == 0)
            continue;
        const auto f = Fields(row);
        // The first five columns are run, seed and the three parameters. They are the same in
        // every row of a run, so storing them again for each row changes nothing.
        keysOf[RunOf(row)] = { f.begin(), f.begin() + 5 };
        std::string rest;
        // Joins the columns from step onward again, with commas between and a newline after the
        // last, which is exactly the row format of a single run.
        for (std::size_t i = 5; i < f.size(); ++i)
            rest += f[i] + (i + 1 < f.size() ? "," : "\n");
        rowsOf[RunOf(row)] += rest;
    }
    ASSERT_EQ(rowsOf.size(), 24u);
    // The two ends of the sweep, the runs on either side of the wrap and one well after it. Run
    // 13, for example, must be repeatable with seed 7.
    for (std::uint64_t run : { 0u, 5u, 6u, 13u, 23u }) {
        const auto& k = keysOf[run];
        const Result alone = RunSim({ "--seed", k[1], "--food-gain", k[2], "--win-prize", k[3],
            "--lost-prize", k[4], "--steps", "90", "--every", "3" });
        ASSERT_EQ(alone.status, 0) << alone.err;
        // A single run has no key columns in its header, so the short header plus the collected
        // rows must match the output byte for byte.
        EXPECT_EQ(alone.out, "step,step_count,avg_age,avg_health,life_level\n" + rowsOf[run])
            << "run " << run;
    }
    EXPECT_EQ(keysOf[5][1], "4294967295");
    EXPECT_EQ(keysOf[6][1], "0"); // the seed wrapped
}

// The summary's figures are those of the run's own rows: final and extreme life levels from the
// CSV, births counted as flitters of age 1 in the trace after each step.
TEST(Sweep, SummaryAgreesWithTheRowsOfTheSameRuns)
{
    const std::vector<std::string> sweep = { "--seed", "31", "--food-gain", "0,30", "--win-prize",
        "-25,10", "--runs", "2", "--steps", "250" };
    const Result summary = RunSim(With(sweep, { "--summary" }));
    const Result csv = RunSim(sweep);
    const Result trace = RunSim(With(sweep, { "--trace" }));
    ASSERT_EQ(summary.status, 0) << summary.err;
    const auto rows = Lines(summary.out);
    // One header and 2 x 2 x 2 = 8 runs.
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[0],
        "run,seed,food_gain,win_prize,lost_prize,avg_age,avg_health,life_level,mean_life_level,"
        "max_life_level,births");

    // Holds what the plain rows and the trace say about one run. The count of rows also shows
    // whether a maximum has been set yet.
    struct TFigures {
        std::vector<std::string> final;
        std::int64_t sum = 0, max = 0, rows = 0;
        std::uint64_t births = 0;
    };
    std::map<std::uint64_t, TFigures> of;
    for (const auto& row : Lines(csv.out)) {
        if (row.rfind("run,", 0) == 0)
            continue;
        const auto f = Fields(row);
        auto& figures = of[RunOf(row)];
        const std::int64_t level = std::stoll(f[9]);
        // The first row sets the maximum whatever its value. Starting from the initial 0 would
        // give a wrong result for a run whose levels were all negative.
        figures.max = figures.rows ? std::max(figures.max, level) : level;
        figures.sum += level;
        ++figures.rows;
        // Overwritten by each row, so average age, average health and life level of the last step
        // remain.
        figures.final = { f[7], f[8], f[9] };
    }
    for (const auto& row : Lines(trace.out)) {
        // The closing quote after step keeps "step_count" from matching, and the comma ends the
        // number.
        if (row.find("\"step\": 0,") != std::string::npos)
            continue; // the set-up's flitters are not births
        std::size_t n = 0;
        // The comma matters here: without it, ages such as 10 or 15 would count as 1. Searching on
        // from at + 1 finds each later match once.
        for (auto at = row.find("\"age\": 1,"); at != std::string::npos;
             at = row.find("\"age\": 1,", at + 1))
            ++n;
        of[RunOf(row)].births += n;
    }
    std::uint64_t allBirths = 0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const auto f = Fields(rows[i]);
        ASSERT_EQ(f.size(), 11u) << rows[i];
        const auto& figures = of[RunOf(rows[i])];
        // Steps 0 to 250 make 251 rows, so the starting row counts towards both the mean and the
        // maximum.
        ASSERT_EQ(figures.rows, 251);
        EXPECT_EQ(std::vector<std::string>(f.begin() + 5, f.begin() + 8), figures.final) << rows[i];
        // The comparison is exact. It holds only if the summary prints the mean with enough digits
        // to read back as the very same double.
        EXPECT_EQ(std::stod(f[8]), double(figures.sum) / double(figures.rows)) << rows[i];
        EXPECT_EQ(std::stoll(f[9]), figures.max) << rows[i];
        EXPECT_EQ(std::stoull(f[10]), figures.births) << rows[i];
        allBirths += figures.births;
    }
    // Without any birth in the eight runs, the comparison of births would hold for a summary that
    // reported 0 every time.
    EXPECT_GT(allBirths, 0u);
}

// The model rows' averages are the model's own, and the summary's births are the flitters left
// at age 1 by a step, at every step of varied worlds.
TEST(Sweep, RowsReportTheModelsAveragesAndBirths)
{
    const char* argv[] = { "aflitters-sim", "--seed", "5", "--food-gain", "0,50", "--win-prize",
        "-25,25", "--runs", "2" };
    const Engine::TRunConfig config = Sim::ParseOptions(std::size(argv), argv).Run;
    const Engine::TPlan plan(config);
    for (std::uint64_t k = 0; k < plan.Count(); ++k) {
        Flitters::TWorld world = Engine::MakeWorld(config, plan[k]);
        Engine::TObservation observation;
        Engine::TSummary summary;
        std::vector<Engine::TValue> row, end;
        std::int64_t births = 0;
        // Both collectors have to see the world before its first step, so that they begin from the
        // set-up and do not take it for a change.
        observation.Start(world);
        summary.Start(world);
        for (std::uint64_t step = 0; step <= 400; ++step) {
            if (step > 0) {
                Flitters::StepPopulation(world);
                // Both collectors are told after every step and before the row is taken. Leaving
                // out a call would lose that step's births.
                observation.Stepped(world);
                summary.Stepped(world);
                births += std::count_if(world.Population.begin(), world.Population.end(),
                    [](const Flitters::TFlitter& f) { return f.Age == 1; });
            }
            // The same vector is passed at every step and then compared as a whole, so Take must
            // leave only the current step's values in it.
            observation.Take(world, step, row);
            const std::int64_t age = Flitters::AverageAge(world);
            const std::int64_t health = Flitters::AverageHealth(world);
            // The columns are step, step count, average age, average health and life level, where
            // the last is the sum of the two averages, as in 1 + 20 = 21 for a starting world.
            const std::vector<Engine::TValue> expected { std::int64_t(step),
                std::int64_t { world.StepCount }, age, health, age + health };
            ASSERT_EQ(row, expected) << k << " " << step;
        }
        summary.Take(world, 400, end);
        ASSERT_EQ(end.size(), 6u);
        // Births are the last of the six summary values. The expected number comes from counting
        // flitters of age 1 after each step, starting with step 1.
        EXPECT_EQ(std::get<std::int64_t>(end[5]), births) << k;
    }
}

// ---- output file ----

TEST(Output, TheFileHoldsTheRowsAndReplacesAnOldOneOnlyWhenComplete)
{
    TTempDir dir;
    const std::vector<std::string> sweep
        = { "--seed", "12", "--runs", "4", "--steps", "30", "--summary" };
    const Result onStdout = RunSim(sweep);
    const auto mode = [&](const std::string& name) {
        // stat follows links, so for a link this would give the mode of the file it points to. The
        // mask leaves just the permission bits.
        struct stat info { };
        ::stat((dir / name).c_str(), &info);
        return info.st_mode & 0777;
    };

    // The umask is fixed so that the expected mode does not depend on the environment: 0666
    // without the bits of 022 is 0644. It is put back right after the run.
    const mode_t mask = ::umask(022);
    const Result fresh = RunSim(With(sweep, { "--output", dir / "new.csv" }));
    ::umask(mask);
    ASSERT_EQ(fresh.status, 0) << fresh.err;
    EXPECT_EQ(fresh.out, "");
    EXPECT_EQ(ReadFile(dir / "new.csv"), onStdout.out);
    EXPECT_EQ(mode("new.csv"), 0644u);

    // An old file is replaced with its mode kept; a link keeps pointing at the new rows.
    WriteFile(dir / "old.csv", "old\n");
    ::chmod((dir / "old.csv").c_str(), 0600);
    // The target is relative and so is looked up in the link's own directory, not in the current
    // one.
    fs::create_symlink("old.csv", dir / "link.csv");
    ASSERT_EQ(RunSim(With(sweep, { "--output", dir / "old.csv" })).status, 0);
    EXPECT_EQ(ReadFile(dir / "old.csv"), onStdout.out);
    EXPECT_EQ(mode("old.csv"), 0600u);
    // The old text is put back first. Otherwise the file would already hold the right rows, and a
    // run that wrote nothing would pass.
    WriteFile(dir / "old.csv", "old\n");
    ASSERT_EQ(RunSim(With(sweep, { "--output", dir / "link.csv" })).status, 0);
    EXPECT_TRUE(fs::is_symlink(dir / "link.csv"));
    EXPECT_EQ(ReadFile(dir / "old.csv"), onStdout.out);
    // The exact set of names also shows that no temporary file is left after three successful
    // runs.
    EXPECT_EQ(dir.Names(), (std::set<std::string> { "new.csv", "old.csv", "link.csv" }));

    WriteFile(dir / "old.csv", "old\n");
    const Result bad = RunSim(With(sweep, { "--output", dir / "old.csv", "--jobs", "0" }));
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(ReadFile(dir / "old.csv"), "old\n");
}

// ---- the program as a process ----

const std::vector<std::string> Endless
    = { "--seed", "1", "--runs", "1000000", "--steps", "1000000", "--quiet" };

// Every signal whose default would end the process stops the sweep as SIGTERM does; the runs
// go side by side, one process a signal.
TEST(Process, ASignalStopsTheSweepRemovesTheTemporaryFileAndKeepsTheOldOne)
{
    struct Case {
        int signal;
        int status;
    };
    // The expected status is 128 plus the signal's number, for example 128 + 15 = 143 for SIGTERM.
    // The numbers are those of Linux on common machines.
    std::vector<Case> cases { { SIGHUP, 129 }, { SIGINT, 130 }, { SIGQUIT, 131 }, { SIGUSR1, 138 },
        { SIGUSR2, 140 }, { SIGALRM, 142 }, { SIGTERM, 143 }, { SIGSTKFLT, 144 }, { SIGXCPU, 152 },
        { SIGVTALRM, 154 }, { SIGPROF, 155 }, { SIGIO, 157 }, { SIGPWR, 158 } };
    // SIGRTMIN and SIGRTMAX are found at run time by the C library, so their statuses are
    // computed. The cases take the first two and the last two real-time signals.
    for (const int signal : { SIGRTMIN, SIGRTMIN + 1, SIGRTMAX - 1, SIGRTMAX })
        cases.push_back({ signal, 128 + signal });
    // Owns the directory through a pointer, so it stays in place while the vector grows and is
    // removed only when the whole list goes.
    struct Running {
        Case c;
        std::unique_ptr<TTempDir> dir;
        TChild child;
    };
    std::vector<Running> running;
    for (const Case& c : cases) {
        auto dir = std::make_unique<TTempDir>();
        WriteFile(*dir / "out.csv", "old\n");
        const TChild child = Spawn(
            With(Endless, { "--summary", "--jobs", "1", "--output", *dir / "out.csv" }), false);
        // A pid of 0 or -1 must not get as far as kill, which would then signal a whole process
        // group or every process it may reach.
        ASSERT_GT(child.Pid, 0);
        running.push_back({ c, std::move(dir), child });
    }
    for (const Running& r : running) {
        // The signal is sent only once something besides the old file has appeared, so the sweep
        // is under way and there is a temporary file to remove.
        ASSERT_TRUE(AppearsBeside(*r.dir, { "out.csv" })) << r.c.signal;
        ::kill(r.child.Pid, r.c.signal);
    }
    // Waiting starts after every process has been signalled, so the processes stop at the same
    // time. The directory is read only after Wait, when the process can no longer change it.
    for (const Running& r : running) {
        EXPECT_EQ(Wait(r.child.Pid), r.c.status) << r.c.signal;
        EXPECT_EQ(r.dir->Names(), std::set<std::string> { "out.csv" }) << r.c.signal;
        EXPECT_EQ(ReadFile(*r.dir / "out.csv"), "old\n") << r.c.signal;
    }
}

TEST(Process, AfterSigintStdoutEndsOnAWholeRow)
{
    const TChild child = Spawn(With(Endless, { "--trace", "--jobs", "4" }), true);
    ASSERT_GT(child.Pid, 0);
    std::string out;
    char buf[1 << 16];
    bool signalled = false;
    // Reading goes on after the signal until end of file. If it stopped, the pipe could fill up
    // and block the process in the middle of a row, and it would never exit.
    for (ssize_t n; (n = ::read(child.Out, buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        ASSERT_GT(n, 0);
        out.append(buf, static_cast<std::size_t>(n));
        // The signal waits for more than 100000 bytes, so that it arrives while rows are flowing.
        // The flag makes sure it is sent once.
        if (!signalled && out.size() > 100000) {
            ::kill(child.Pid, SIGINT);
            signalled = true;
        }
    }
    ::close(child.Out);
    EXPECT_EQ(Wait(child.Pid), 130);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), '\n');
    for (const auto& row : Lines(out)) {
        // Each trace row must have both its beginning and its end, which a row cut off or mixed
        // with another worker's would not. Messages show 80 characters because a row holds a whole
        // world.
        ASSERT_EQ(row.rfind("{\"run\": ", 0), 0u) << row.substr(0, 80);
        ASSERT_EQ(row.substr(row.size() - 2), "]}") << row.substr(0, 80);
    }
}

TEST(Process, AFailedWriteLeavesNoFileAndTheOldOneUntouched)
{
    TTempDir dir;
    WriteFile(dir / "out.csv", "old\n");
    const TChild child = Spawn({ "--seed", "2", "--runs", "50", "--steps", "200", "--trace",
                                   "--quiet", "--output", dir / "out.csv" },
        false, 1 << 20);
    ASSERT_GT(child.Pid, 0);
    // A failure while running gives 1, which differs from 2 for refused options and from 128 plus
    // the number for a signal.
    EXPECT_EQ(Wait(child.Pid), 1);
    EXPECT_EQ(dir.Names(), std::set<std::string> { "out.csv" });
    EXPECT_EQ(ReadFile(dir / "out.csv"), "old\n");
}

} // namespace
