// Saved worlds in the runner: a run saved and loaded again writes the rows of the run that
// never stopped, byte for byte; forks from a saved world; checkpoints of a killed run; bad
// files and bad options refused before any output.
#include "SimHarness.h"
#include "WorldFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {


std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The text without its first line.
std::string Tail(const std::string& text)
{
    const auto end = text.find('\n');
    return end == std::string::npos ? std::string() : text.substr(end + 1);
}

Result Ok(const std::vector<std::string>& args)
{
    Result r = RunSim(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return r;
}

struct TResumeCase {
    const char* name;
    std::vector<std::string> setUp; // options of the first part and the whole run only
    std::vector<std::string> report; // the rows' options, given to all three runs
    std::uint64_t first, second; // steps before and after the save
    std::string mustShow; // a piece of the resumed rows that shows the case is covered
};

const TResumeCase ResumeCases[] = {
    { "defaults, traced", { "--seed", "5" }, { "--trace" }, 300, 300, "" },
    { "a 60-cell garden", { "--seed", "6", "--width", "12", "--height", "5", "--food-gain", "20" },
        { "--trace" }, 200, 200, "" },
    // The counter wraps from 30001 to 1 at step 30002, four steps after the save.
    { "counter wrap across the save point", { "--seed", "7" },
        { "--columns", "step,step_count,avg_age,births,meals,mean_strength,sd_food_pull" }, 30000,
        12, "\n30002,1," },
    { "extreme parameters, agents",
        { "--seed", "4294967295", "--food-gain", "50", "--win-prize", "-25", "--lost-prize", "25" },
        { "--agents", "--every", "7" }, 350, 350, "" },
    // A garden too small for the default counts: the loaded world's own counts must hold.
    { "one flitter and two food items in a 4-cell garden",
        { "--seed", "9", "--flitters", "1", "--food", "2", "--width", "2", "--height", "2" },
        { "--trace" }, 60, 60, "" },
    { "extreme parameters, other ends, events",
        { "--seed", "8", "--win-prize", "25", "--lost-prize", "-25" },
        { "--columns", "step,births,contests,regrown,food_centre_x", "--every", "3" }, 300, 300,
        "" },
};

// The rows of --steps a+b equal those of --steps a --save w followed by those of --load w
// --steps b without its first row (the loaded world, which the first part's last row shows).
TEST(Resume, ASavedRunLoadedAgainWritesTheRowsOfTheRunThatNeverStopped)
{
    for (const auto& c : ResumeCases) {
        TScratchDir dir;
        const std::string world = dir / "w.json";
        const Result whole
            = Ok(With(With(c.setUp, c.report), { "--steps", std::to_string(c.first + c.second) }));
        const Result first = Ok(
            With(With(c.setUp, c.report), { "--steps", std::to_string(c.first), "--save", world }));
        const Result second
            = Ok(With(c.report, { "--load", world, "--steps", std::to_string(c.second) }));
        EXPECT_EQ(second.err, "") << c.name << ": no seed is taken from the clock";
        // A CSV output starts with its header; the loaded world's own rows follow it (one,
        // or one per flitter for --agents).
        std::string resumed = second.out;
        const int skip = (c.report[0] == "--trace" ? 0 : 1) + (c.report[0] == "--agents" ? 20 : 1);
        for (int i = 0; i < skip; ++i)
            resumed = Tail(resumed);
        EXPECT_TRUE(first.out + resumed == whole.out) << c.name;
        EXPECT_NE(resumed, "") << c.name;
        if (!c.mustShow.empty()) {
            EXPECT_NE(resumed.find(c.mustShow), std::string::npos) << c.name << ":\n" << resumed;
        }
    }
}

// The keys a keyed CSV row starts with (run,seed,food_gain,win_prize,lost_prize,) taken off.
std::string Unkeyed(const std::string& rows, const std::string& run)
{
    std::istringstream in(rows);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(run + ",", 0) != 0)
            continue;
        std::size_t at = 0;
        for (int i = 0; i < 5; ++i)
            at = line.find(',', at) + 1;
        out += line.substr(at) + "\n";
    }
    return out;
}

// A sweep on four threads saves each run's world; each loaded again goes on as the run did.
TEST(Resume, EveryRunOfASweepOnFourThreadsResumesFromItsOwnFile)
{
    TScratchDir dir;
    const std::vector<std::string> sweep = { "--seed", "11", "--food-gain", "0,25,50", "--runs",
        "2", "--jobs", "4", "--columns", "step,step_count,avg_health,births,mean_centre_pull" };
    const Result whole = Ok(With(sweep, { "--steps", "400" }));
    const Result first
        = Ok(With(sweep, { "--steps", "250", "--save", dir / "w{run}-of-{run}.json" }));
    EXPECT_EQ(dir.Names().size(), 6u);
    for (int run = 0; run < 6; ++run) {
        const std::string r = std::to_string(run);
        const Result second
            = Ok({ "--load", dir / ("w" + r).append("-of-").append(r).append(".json"), "--steps", "150", "--jobs",
                "4", "--columns", "step,step_count,avg_health,births,mean_centre_pull" });
        EXPECT_EQ(Unkeyed(first.out, r) + Tail(Tail(second.out)), Unkeyed(whole.out, r))
            << "run " << run;
    }
}

// Forks: the command line's parameters replace the saved ones, and --seed re-seeds run i with
// (seed + i) mod 2^32 right after loading; worked out here from the saved world itself.
TEST(Fork, ParametersReplaceTheSavedOnesAndSeedReseedsEachRun)
{
    TScratchDir dir;
    Ok({ "--seed", "3", "--steps", "120", "--save", dir / "w.json", "--quiet" });
    const Store::TSavedWorld saved = Store::LoadWorld(dir / "w.json");
    const Result fork = Ok({ "--load", dir / "w.json", "--seed", "4294967295", "--food-gain",
        "10,40", "--lost-prize", "7", "--steps", "30", "--every", "30", "--trace", "--jobs", "4" });
    const auto rows = Lines(fork.out);
    ASSERT_EQ(rows.size(), 4u);
    const std::int32_t gains[] = { 10, 40 };
    const std::uint32_t seeds[] = { 4294967295u, 0u };
    for (int run = 0; run < 2; ++run) {
        Flitters::TWorld w = saved.World;
        w.Random.Seed(seeds[run]);
        w.FoodGain = gains[run];
        w.LostPrize = 7; // the saved win prize holds
        for (int i = 0; i < 30; ++i)
            Flitters::StepPopulation(w);
        std::string expected = "{\"run\": " + std::to_string(run) + ", \"seed\": "
            + std::to_string(seeds[run]) + ", \"food_gain\": " + std::to_string(gains[run])
            + ", \"win_prize\": 10, \"lost_prize\": 7, \"step\": 150, ";
        Store::AppendWorldMembers(expected, w);
        EXPECT_EQ(rows[2 * run + 1], expected + "}") << "run " << run;
        // Each run's first row is the world as loaded, at its saved step.
        std::string loaded = expected.substr(0, expected.find("\"step\": ")) + "\"step\": 120, ";
        Store::AppendWorldMembers(loaded, saved.World);
        EXPECT_EQ(rows[2 * std::size_t(run)], loaded + "}") << "run " << run;
    }
    // Without --seed a single run goes on with the saved generator: as the original would.
    const Result on = Ok({ "--load", dir / "w.json", "--steps", "30", "--every", "30", "--trace" });
    const Result original = Ok({ "--seed", "3", "--steps", "150", "--every", "30", "--trace" });
    EXPECT_EQ(Lines(on.out).back(), Lines(original.out).back());
}

// Bad files: one line naming the file, exit 2, nothing on stdout and no output file.
TEST(Load, BadFilesAreRefusedBeforeAnyOutput)
{
    TScratchDir dir;
    Ok({ "--seed", "2", "--steps", "10", "--save", dir / "good.json", "--quiet" });
    std::ifstream in(dir / "good.json");
    const std::string good((std::istreambuf_iterator<char>(in)), {});
    struct Case {
        const char* name;
        std::string text; // written to bad.json; empty: path used as it is
        std::string path;
        std::string reason;
    };
    ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0600), 0);
    std::string wrongCell = good;
    wrongCell.replace(wrongCell.find("\"x\": "), 5, "\"x\": 9999");
    std::string newer = good;
    newer.replace(newer.find("\"version\": 2"), 12, "\"version\": 7");
    const Case cases[] = {
        { "not JSON", "w", dir / "bad.json", "it is not JSON" },
        { "truncated", good.substr(0, 500), dir / "bad.json", "it is truncated" },
        { "a newer version", newer, dir / "bad.json", "it is of version 7, newer than" },
        { "a cell outside the garden", wrongCell, dir / "bad.json", "flitters[0] stands on (" },
        { "a directory", "", dir.Path.string(), "it is a directory" },
        { "a pipe", "", dir / "pipe.json", "it is not a regular file" },
        { "missing", "", dir / "none.json", "it cannot be read: No such file or directory" },
    };
    for (const auto& c : cases) {
        if (!c.text.empty())
            std::ofstream(c.path) << c.text;
        const Result r = RunSim({ "--load", c.path, "--steps", "5", "--output", dir / "out.csv" });
        EXPECT_EQ(r.status, 2) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        const std::string head = "aflitters-sim: cannot load world \"" + c.path + "\": ";
        EXPECT_EQ(r.err.rfind(head + c.reason, 0), 0u) << c.name << ": " << r.err;
        EXPECT_EQ(Lines(r.err).size(), 1u) << c.name << ": " << r.err;
        EXPECT_FALSE(fs::exists(dir / "out.csv")) << c.name;
    }
    // No temporary output file is left either.
    for (const auto& name : dir.Names())
        EXPECT_TRUE(name == "good.json" || name == "bad.json" || name == "pipe.json") << name;
}

TEST(Load, OptionsThatCannotGoWithSavedWorldsAreRefused)
{
    TScratchDir dir;
    Ok({ "--seed", "2", "--steps", "10", "--save", dir / "w.json", "--quiet" });
    const std::string w = dir / "w.json";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        { { "--load", w, "--width", "40" },
            "--width does not apply to --load: the garden is the saved world's" },
        { { "--load", w, "--height", "40" },
            "--height does not apply to --load: the garden is the saved world's" },
        { { "--load", w, "--win-prize", "1,2" },
            "--load with a sweep of 2 runs needs --seed: one saved random source cannot go on "
            "in several runs" },
        { { "--load", w, "--runs", "3" },
            "--load with a sweep of 3 runs needs --seed: one saved random source cannot go on "
            "in several runs" },
        { { "--seed", "1", "--runs", "2", "--save", dir / "x.json" },
            "--save in a sweep of 2 runs needs {run} in the file name, for the run's number, "
            "not \""
                + dir / "x.json" + "\"" },
        { { "--seed", "1", "--save-every", "5" },
            "--save-every needs --save, the file it saves to" },
        { { "--seed", "1", "--save", "" }, "--save takes a file name, not \"\"" },
        { { "--seed", "1", "--save=" }, "--save needs a file name (with {run}" },
        { { "--load", "" }, "--load takes a file name, not \"\"" },
        { { "--load", w, "--steps", "9223372036854775800" },
            "--steps 9223372036854775800 from the step 10 of \"" + w
                + "\" would pass the largest step, 9223372036854775807" },
    };
    for (const auto& c : cases) {
        const Result r = RunSim(c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_EQ(r.out, "") << c.message;
        EXPECT_EQ(r.err.rfind("aflitters-sim: " + c.message, 0), 0u) << r.err;
    }
    EXPECT_EQ(dir.Names(), std::set<std::string> { "w.json" });
}

// A hand-made world whose parameter is beyond what its option takes goes on only with that
// option given.
TEST(Load, AParameterBeyondItsRangeMustBeGivenAnew)
{
    TScratchDir dir;
    const std::string w = dir / "w.json";
    struct Case {
        void (*change)(Flitters::TWorld&);
        std::vector<std::string> refused, taken;
        std::string message;
    };
    const Case cases[] = {
        { [](Flitters::TWorld& world) { world.FoodGain = 51; }, {}, { "--food-gain", "50" },
            "holds a food gain of 51, beyond 0 to 50; --food-gain may give another" },
        { [](Flitters::TWorld& world) { world.WinPrize = -26; }, { "--food-gain", "3" },
            { "--win-prize", "-25" },
            "holds a win prize of -26, beyond -25 to 25; --win-prize may give another" },
        { [](Flitters::TWorld& world) { world.LostPrize = 2147483647; }, {},
            { "--lost-prize", "0" },
            "holds a lost prize of 2147483647, beyond -25 to 25; --lost-prize may give another" },
    };
    for (const auto& c : cases) {
        Flitters::TWorld world;
        world.FieldWidth = 30;
        world.FieldHeight = 20;
        Flitters::InitPopulation(world);
        c.change(world);
        Store::SaveWorld(w, world, 4);
        std::vector<std::string> args { "--load", w, "--steps", "1", "--quiet" };
        args.insert(args.end(), c.refused.begin(), c.refused.end());
        const Result refused = RunSim(args);
        EXPECT_EQ(refused.status, 2) << c.message;
        EXPECT_EQ(refused.out, "") << c.message;
        EXPECT_EQ(refused.err, "aflitters-sim: \"" + w + "\" " + c.message + "\n");
        args.resize(5);
        args.insert(args.end(), c.taken.begin(), c.taken.end());
        EXPECT_EQ(RunSim(args).status, 0) << c.message;
    }
}

// The file --save writes is the world after the last step; --save-every replaces it.
TEST(Save, TheLastSaveHoldsTheWorldAfterTheLastStep)
{
    TScratchDir dir;
    const Result r = Ok({ "--seed", "12", "--steps", "95", "--every", "95", "--trace", "--save",
        dir / "w.json", "--save-every", "10" });
    const Store::TSavedWorld saved = Store::LoadWorld(dir / "w.json");
    EXPECT_EQ(saved.Step, 95u);
    std::string row = "{\"step\": 95, ";
    Store::AppendWorldMembers(row, saved.World);
    EXPECT_EQ(Lines(r.out).back(), row + "}");
    EXPECT_EQ(saved.World.FoodGain, 0);
    EXPECT_EQ(saved.World.WinPrize, 10);
    EXPECT_EQ(saved.World.LostPrize, -10);
    EXPECT_EQ(dir.Names(), std::set<std::string> { "w.json" });
}

// ---- the program as a process ----

// A run killed outright leaves its last checkpoint whole; loaded, it goes on as the run that
// was never killed.
TEST(Process, AKilledRunResumesFromItsLastCheckpoint)
{
    TScratchDir dir;
    const std::string checkpoint = dir / "ck.json";
    const pid_t pid = Spawn({ "--seed", "21", "--steps", "9000000000", "--every", "1000000",
                                "--save", checkpoint, "--save-every", "500", "--quiet" })
                          .Pid;
    ASSERT_GT(pid, 0);
    // Wait for a few checkpoints; the bound only keeps a broken build from hanging the suite.
    bool several = false;
    for (int i = 0; i < 6000 && !several; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        try {
            several = Store::LoadWorld(checkpoint).Step >= 2000;
        } catch (const Store::TWorldFileError&) {
            // not there yet
        }
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(several) << "no checkpoint at step 2000 or later";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    // Whole, and at a multiple of 500; no temporary file is left but the one being written.
    const Store::TSavedWorld last = Store::LoadWorld(checkpoint);
    EXPECT_EQ(last.Step % 500, 0u);
    const std::string from = std::to_string(last.Step);
    const Result resumed
        = Ok({ "--load", checkpoint, "--steps", "1000", "--every", "250", "--trace" });
    const Result whole = Ok({ "--seed", "21", "--steps", std::to_string(last.Step + 1000),
        "--every", "250", "--trace" });
    const auto rows = Lines(resumed.out);
    const auto all = Lines(whole.out);
    ASSERT_EQ(rows.size(), 5u);
    ASSERT_GE(all.size(), 5u);
    EXPECT_TRUE(std::equal(rows.begin(), rows.end(), all.end() - 5));
    EXPECT_EQ(rows[0].rfind("{\"step\": " + from + ", ", 0), 0u) << rows[0].substr(0, 40);
}

// A world of a million flitters and a million food items, written straight from its slots (a
// set-up would take longer).
std::string SaveMillionWorld(const TScratchDir& dir)
{
    Flitters::TWorld w(1000000, 1000000);
    w.FieldWidth = w.FieldHeight = 10000;
    w.Random.Seed(5);
    for (std::size_t i = 0; i < w.Population.size(); ++i)
        w.Population[i] = { .X = int(i % 10000),
            .Y = int(i / 10000),
            .Health = 100,
            .Age = 1,
            .Strength = 0.5,
            .CentrePull = 0.25,
            .FoodPull = 0.75 };
    for (std::size_t i = 0; i < w.Food.size(); ++i)
        w.Food[i] = { int(i % 10000), int(100 + i / 10000), 20 };
    std::string path = dir / "million.json";
    Store::SaveWorld(path, w, 7);
    return path;
}

TEST(Process, ALoadWithoutTheMemoryForItsWorldSaysSoAndFails)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#else
    TScratchDir dir;
    const std::string path = SaveMillionWorld(dir);
    // The runner starts in far less; the world's lists alone take 52 MB.
    TSpawn how;
    how.Err = TSpawn::Pipe;
    how.AddressSpace = rlim_t { 48 } << 20;
    const TChild child = Spawn({ "--load", path, "--steps", "1", "--quiet" }, how);
    ASSERT_GT(child.Pid, 0);
    const std::string err = ReadAll(child.Err);
    EXPECT_EQ(Wait(child.Pid), 1) << err;
    EXPECT_EQ(err, "aflitters-sim: out of memory loading \"" + path + "\"\n");
#endif
}

TEST(Process, AStopSignalEndsALongLoad)
{
    TScratchDir dir;
    const std::string path = SaveMillionWorld(dir);
    for (const int signal : { SIGINT, SIGTERM, SIGHUP }) {
        const TChild child = Spawn({ "--load", path, "--steps", "0", "--quiet" }, false);
        ASSERT_GT(child.Pid, 0);
        // Well within the load, which takes over a second.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        const auto sent = std::chrono::steady_clock::now();
        ::kill(child.Pid, signal);
        EXPECT_EQ(Wait(child.Pid), 128 + signal);
        EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(1)) << signal;
    }
}

// A save target that the save would refuse is refused before any step, with nothing written:
// a run of a billion steps would otherwise end only at its save.
TEST(Save, TargetsThatCannotTakeTheWorldAreRefusedBeforeAnyStep)
{
    TScratchDir dir;
    fs::create_directory(dir / "dir");
    fs::create_directory(dir / "ro");
    fs::create_symlink("nowhere.json", dir / "broken.json");
    WriteFile(dir / "victim.json", "root's\n");
    ::chmod((dir / "victim.json").c_str(), 0600);
    fs::create_directory(dir / "theirs");
    fs::create_symlink(dir / "victim.json", dir / "theirs/w.json");
    struct Case {
        const char* name;
        std::string save;
        std::string reason;
        uid_t user = 0; // run as this user, where only another user is refused
    };
    constexpr uid_t Runner = 54321;
    const Case cases[] = {
        { "a directory", dir / "dir", "it is a directory" },
        { "a missing directory", dir / "none/w.json",
            "it cannot have a file created beside it: No such file or directory" },
        { "a device", "/dev/null", "it is not a regular file" },
        { "a link to nothing", dir / "broken.json", "it is a broken symbolic link" },
        { "a read-only directory", dir / "ro/w.json",
            "it cannot have a file created beside it: Permission denied", Runner },
        // A link planted to a file the user may not write: refused as > would refuse it.
        { "a link to another user's file", dir / "theirs/w.json",
            "it cannot be opened for writing: Permission denied", Runner },
    };
    ::chmod(dir.Path.c_str(), 0755);
    ::chmod((dir / "ro").c_str(), 0555);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown((dir / "theirs").c_str(), Runner, Runner), 0);
    }
    for (const auto& c : cases) {
        if (c.user != 0 && ::geteuid() != 0)
            continue; // only root can run the runner as another user
        TSpawn how;
        how.Out = TSpawn::Pipe;
        how.Err = TSpawn::Pipe;
        how.User = c.user;
        const auto started = std::chrono::steady_clock::now();
        const TChild child = Spawn({ "--seed", "1", "--steps", "9000000000000", "--save", c.save,
                                       "--output", dir / "rows.csv", "--quiet" },
            how);
        ASSERT_GT(child.Pid, 0);
        const std::string out = ReadAll(child.Out), err = ReadAll(child.Err);
        EXPECT_EQ(Wait(child.Pid), 2) << c.name << ": " << err;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << c.name;
        EXPECT_EQ(out, "") << c.name;
        EXPECT_EQ(err, "aflitters-sim: cannot save world \"" + c.save + "\": " + c.reason + "\n")
            << c.name;
        EXPECT_FALSE(fs::exists(dir / "rows.csv")) << c.name;
    }
    EXPECT_EQ(ReadFile(dir / "victim.json"), "root's\n");
    EXPECT_TRUE(fs::is_empty(dir / "dir"));
    EXPECT_TRUE(fs::is_empty(dir / "ro"));
}

TEST(Save, AProtectedLinkIsNotFollowedEvenByRoot)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the link is planted as another user, which needs root";
    if (ReadFile("/proc/sys/fs/protected_symlinks") != "1\n")
        GTEST_SKIP() << "fs.protected_symlinks is off on this machine";
    TScratchDir shared, elsewhere;
    ::chmod(shared.Path.c_str(), 01777);
    WriteFile(elsewhere / "victim.conf", "root's\n");
    ::chmod((elsewhere / "victim.conf").c_str(), 0600);
    fs::create_symlink(elsewhere / "victim.conf", shared / "w.json");
    ASSERT_EQ(::lchown((shared / "w.json").c_str(), 65534, 65534), 0);
    const Result r = RunSim({ "--seed", "1", "--steps", "1", "--save", shared / "w.json" });
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(ReadFile(elsewhere / "victim.conf"), "root's\n");
}

TEST(Save, OneFileNamedForTwoOutputsIsRefusedNamingBoth)
{
    TScratchDir dir;
    Ok({ "--seed", "3", "--steps", "5", "--save", dir / "w.json", "--quiet" });
    const std::string world = ReadFile(dir / "w.json");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        { { "--load", dir / "w.json", "--output", dir / "w.json" },
            "--output and --load name one file, \"" + dir / "w.json" + "\"" },
        { { "--load", dir / "w.json", "--output", dir.Path.string() + "/./w.json" },
            "--output and --load name one file" },
        { { "--seed", "1", "--save", dir / "x.json", "--output", dir / "x.json" },
            "--output and --save name one file, \"" + dir / "x.json" + "\"" },
        { { "--seed", "1", "--runs", "3", "--save", dir / "r{run}.json", "--output",
              dir / "r0.json" },
            "--output and --save name one file" },
        { { "--seed", "1", "--lineage", dir / "l.csv", "--output", dir / "l.csv" },
            "--output and --lineage name one file, \"" + dir / "l.csv" + "\"" },
        { { "--load", dir / "w.json", "--lineage", dir / "w.json" },
            "--load and --lineage name one file, \"" + dir / "w.json" + "\"" },
        { { "--seed", "1", "--save", dir / "x.json", "--lineage", dir / "x.json" },
            "--save and --lineage name one file" },
        { { "--seed", "1", "--metadata", dir / "m.json", "--lineage", dir / "m.json" },
            "--lineage and --metadata name one file" },
    };
    for (const auto& c : cases) {
        const Result r = RunSim(With(c.args, { "--steps", "5", "--quiet" }));
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(r.err.rfind("aflitters-sim: " + c.message, 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(ReadFile(dir / "w.json"), world);
    EXPECT_EQ(dir.Names(), std::set<std::string> { "w.json" });
    // Resuming a run and checkpointing it into its own file is one file for one world.
    Ok({ "--load", dir / "w.json", "--steps", "5", "--save", dir / "w.json", "--quiet" });
    EXPECT_EQ(Store::LoadWorld(dir / "w.json").Step, 10u);
}

// A checkpoint that cannot be written (here a file size limit, as a full disk) is told once,
// the last good world is kept and the run goes on to its end; its rows are all written.
TEST(Save, AFailedCheckpointIsToldAndTheRunGoesOn)
{
    TScratchDir dir;
    Ok({ "--seed", "4", "--steps", "10", "--save", dir / "w.json", "--quiet" });
    const std::string good = ReadFile(dir / "w.json");
    TSpawn how;
    how.Out = TSpawn::Pipe;
    how.Err = TSpawn::Pipe;
    how.FileSizeLimit = 4096; // less than a world; rows go to a pipe, which has no such limit
    const TChild child = Spawn({ "--seed", "4", "--steps", "400", "--every", "100", "--save",
                                   dir / "w.json", "--save-every", "50", "--quiet" },
        how);
    ASSERT_GT(child.Pid, 0);
    const std::string out = ReadAll(child.Out), err = ReadAll(child.Err);
    EXPECT_EQ(Wait(child.Pid), 1) << err; // the last save fails too
    EXPECT_EQ(out, RunSim({ "--seed", "4", "--steps", "400", "--every", "100" }).out);
    const auto lines = Lines(err);
    ASSERT_EQ(lines.size(), 2u) << err;
    EXPECT_EQ(lines[0].rfind("aflitters-sim: cannot save world \"" + dir / "w.json"
                      + "\": it cannot be written: File too large (the checkpoint at step 50); "
                        "the run goes on, and its last checkpoint is kept",
                  0),
        0u)
        << lines[0];
    EXPECT_EQ(lines[1].rfind("aflitters-sim: cannot save world", 0), 0u) << lines[1];
    EXPECT_EQ(ReadFile(dir / "w.json"), good);
    EXPECT_EQ(dir.Names(), std::set<std::string> { "w.json" });
}

} // namespace
