// The runner as a process under hostile conditions: closed pipes and file size limits, stop
// signals with readers that are slow or do not read at all, and fewer threads than asked for.
#include "SimHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <poll.h>
#include <regex>
#include <string>
#include <sys/ioctl.h>
#include <thread>
#include <vector>

namespace {

const std::vector<std::string> Endless
    = { "--seed", "1", "--runs", "1000000", "--steps", "1000000", "--quiet" };

struct TFinished {
    int Status;
    std::string Out, Err;
};

// Runs it to its end, reading what it writes to the pipes it was given.
TFinished Finish(const std::vector<std::string>& args, const TSpawn& how)
{
    const TChild child = Spawn(args, how);
    EXPECT_GT(child.Pid, 0);
    std::string err;
    std::thread errReader([&] {
        if (child.Err >= 0)
            err = ReadAll(child.Err);
    });
    std::string out = child.Out >= 0 ? ReadAll(child.Out) : std::string();
    errReader.join();
    return { Wait(child.Pid), out, err };
}

// Waits for the child to end, for at most `seconds`; kills it when it does not.
int WaitAtMost(pid_t pid, int seconds)
{
    for (int i = 0; i < seconds * 100; ++i) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    Wait(pid);
    return -1;
}

// A pipe the runner cannot write to, or a file size limit it runs into, is a write error that it
// reports (exit 1, one line) and cleans up after, not a signal that ends it half-way.
TEST(Process, AClosedPipeOrAFileSizeLimitIsAWriteError)
{
    struct Case {
        const char* name;
        std::vector<std::string> args; // OUT stands for the output file
        TSpawn how;
        const char* says; // in the one line on stderr, or nullptr when stderr is closed
    };
    TSpawn closedOut, sizeLimit, closedErr;
    closedOut.Out = TSpawn::ClosedPipe;
    closedOut.Err = TSpawn::Pipe;
    sizeLimit.FileSizeLimit = 1 << 20;
    sizeLimit.IgnoreFileSizeSignal = false;
    sizeLimit.Err = TSpawn::Pipe;
    closedErr.Err = TSpawn::ClosedPipe;
    const Case cases[] = {
        { "stdout without a reader", { "--seed", "1", "--steps", "100000" }, closedOut,
            "cannot write the output: Broken pipe" },
        { "a file size limit",
            { "--seed", "2", "--runs", "50", "--steps", "200", "--trace", "--output", "OUT" },
            sizeLimit, "cannot write the output: File too large" },
        { "stderr without a reader for the clock's seed", { "--steps", "100", "--output", "OUT" },
            closedErr, nullptr },
    };
    for (const auto& c : cases) {
        TTempDir dir;
        WriteFile(dir / "out.csv", "old\n");
        std::vector<std::string> args = c.args;
        std::replace(args.begin(), args.end(), std::string("OUT"), dir / "out.csv");
        const TFinished r = Finish(args, c.how);
        EXPECT_EQ(r.Status, 1) << c.name;
        if (c.says) {
            EXPECT_EQ(r.Err, std::string("aflitters-sim: ") + c.says + "\n") << c.name;
        }
        EXPECT_EQ(dir.Names(), std::set<std::string> { "out.csv" }) << c.name;
        EXPECT_EQ(ReadFile(dir / "out.csv"), "old\n") << c.name;
    }
}

// After a stop signal the runner ends promptly whatever its reader does: one that reads slowly
// gets at most the pipe's content and the rest of the row being written, whole rows (the bound
// leaves room for the signal to be handled late on a busy machine); one that does not read at
// all does not keep it alive.
TEST(Process, AStopEndsTheRunWhateverTheReaderDoes)
{
    for (const bool stalled : { false, true }) {
        TSpawn how;
        how.Out = TSpawn::Pipe;
        const TChild child = Spawn(With(Endless, { "--trace", "--jobs", "4" }), how);
        ASSERT_GT(child.Pid, 0);
        const int pipeSize = ::fcntl(child.Out, F_GETPIPE_SZ);
        ASSERT_GT(pipeSize, 0);
        std::string out;
        std::size_t afterSignal = 0;
        bool signalled = false;
        char buf[4096];
        if (stalled) {
            // Until the pipe is full and the runner waits for a reader that never comes.
            for (int i = 0, queued = 0; i < 3000 && queued < pipeSize; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                ::ioctl(child.Out, FIONREAD, &queued);
            }
            ::kill(child.Pid, SIGINT);
            EXPECT_EQ(WaitAtMost(child.Pid, 10), 130) << "stalled reader";
            ::close(child.Out);
            continue;
        }
        // A slow reader: a page every 2 ms, some 2 MB/s.
        for (int i = 0; i < 10000; ++i) {
            const ssize_t n = ::read(child.Out, buf, sizeof buf);
            if (n == 0)
                break;
            if (n < 0 && errno == EINTR)
                continue;
            ASSERT_GT(n, 0);
            out.append(buf, static_cast<std::size_t>(n));
            if (signalled)
                afterSignal += static_cast<std::size_t>(n);
            if (!signalled && out.size() > 300000) {
                ::kill(child.Pid, SIGINT);
                signalled = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ::close(child.Out);
        EXPECT_EQ(WaitAtMost(child.Pid, 10), 130) << "slow reader";
        EXPECT_LE(afterSignal, std::size_t(pipeSize) + 65536) << "slow reader";
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.back(), '\n');
    }
}

// In a garden with one free cell each birth draws about 200,000 cells until it finds it, and
// the step in which many flitters die lasts minutes: a stop signal ends it within the step, and
// the garden is named as crowded before the run.
TEST(Process, AStopEndsAStepThatDrawsLongForFreeCells)
{
    TSpawn how;
    how.Out = TSpawn::Pipe;
    how.Err = TSpawn::Pipe;
    const TChild child
        = Spawn({ "--seed", "1", "--flitters", "100000", "--food", "99999", "--width", "500",
                    "--height", "400", "--steps", "5", "--agents", "--quiet" },
            how);
    ASSERT_GT(child.Pid, 0);
    // The rows of step 1 (agent rows begin with the step) come before the first births.
    std::string out;
    char buf[1 << 16];
    while (out.find("\n1,") == std::string::npos) {
        const ssize_t n = ::read(child.Out, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        ASSERT_GT(n, 0) << out.substr(0, 200);
        out.append(buf, static_cast<std::size_t>(n));
    }
    std::thread drain([&] { ReadAll(child.Out); });
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ::kill(child.Pid, SIGTERM);
    EXPECT_EQ(WaitAtMost(child.Pid, 30), 143);
    drain.join();
    EXPECT_EQ(ReadAll(child.Err),
        "aflitters-sim: a garden of 500 x 400 cells with 100000 flitters and 99999 food items "
        "leaves 1 cell free, under 1 %: each birth and regrowth draws about 200000 cells to "
        "find a free one, so steps may be slow\n");
}

// Where the system gives fewer threads than --jobs asks for, the sweep goes on with those it
// got, says so once, and its rows are the same.
TEST(Process, FewerWorkersThanAskedForGoOnAndSaySoOnce)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit this test sets";
#endif
    const std::vector<std::string> sweep
        = { "--seed", "1", "--runs", "64", "--steps", "100", "--summary", "--jobs" };
    TSpawn how;
    how.Out = TSpawn::Pipe;
    how.Err = TSpawn::Pipe;
    how.Stack = 64 << 20; // each thread's stack: 64 threads would need 4 GiB
    how.AddressSpace = rlim_t { 1 } << 30;
    const TFinished r = Finish(With(sweep, { "64" }), how);
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, RunSim(With(sweep, { "1" })).out);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(r.Err, m,
        std::regex("aflitters-sim: started ([0-9]+) of 64 workers \\([^\n]*\\); going on with "
                   "([0-9]+)\n")))
        << r.Err;
    EXPECT_EQ(m[1], m[2]);
    EXPECT_GE(std::stoi(m[1]), 1);
    EXPECT_LT(std::stoi(m[1]), 64);
}

} // namespace
