// Running the runner in this process with its output caught, or as a process of its own, and
// the scratch directories and files its tests use.
#pragma once

#include "Main.h"
#include "Options.h"
#include "ScratchDir.h"
#include "TextLines.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

struct Result {
    int status;
    std::string out, err;
};

// The runner's options for the arguments after the program name.
inline Sim::TOptions ParseArgs(const std::vector<std::string>& args)
{
    std::vector<const char*> argv { "aflitters-sim" };
    for (const auto& a : args)
        argv.push_back(a.c_str());
    return Sim::ParseOptions(static_cast<int>(argv.size()), argv.data());
}

inline Result RunSim(std::vector<std::string> args)
{
    args.insert(args.begin(), "aflitters-sim");
    std::vector<const char*> argv;
    argv.reserve(args.size());
    for (const auto& a : args)
        argv.push_back(a.c_str());
    char *outBuf = nullptr, *errBuf = nullptr;
    std::size_t outLen = 0, errLen = 0;
    std::FILE* out = open_memstream(&outBuf, &outLen);
    std::FILE* err = open_memstream(&errBuf, &errLen);
    const int status = Sim::Main(static_cast<int>(argv.size()), argv.data(), out, err);
    std::fclose(out);
    std::fclose(err);
    Result r { status, std::string(outBuf, outLen), std::string(errBuf, errLen) };
    std::free(outBuf);
    std::free(errBuf);
    return r;
}

// The fields of a CSV line.
inline std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, ','))
        fields.push_back(field);
    return fields;
}

// Every column --columns accepts, in the order of the help.
constexpr const char* AllColumns
    = "step,step_count,avg_age,avg_health,life_level,min_health,max_health,min_age,max_age,"
      "mean_strength,sd_strength,mean_food_pull,sd_food_pull,mean_centre_pull,sd_centre_pull,"
      "food_centre_x,food_centre_y,births,meals,contests,regrown,mean_generation,max_generation";

inline std::vector<std::string> With(
    std::vector<std::string> args, const std::vector<std::string>& more)
{
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

using TTempDir = TScratchDir;

inline void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

struct TChild {
    pid_t Pid = -1;
    int Out = -1; // read end of its stdout, when piped
    int Err = -1; // read end of its stderr, when piped
};

// How to start aflitters-sim as a process of its own.
struct TSpawn {
    enum TStream { Null, Pipe, ClosedPipe }; // a closed pipe has no reader: writes fail
    TStream Out = Null;
    TStream Err = Null;
    rlim_t FileSizeLimit = RLIM_INFINITY;
    bool IgnoreFileSizeSignal = true; // as the parent of the runner may have set it
    rlim_t AddressSpace = RLIM_INFINITY;
    rlim_t Stack = RLIM_INFINITY; // also the size of each new thread's stack
    uid_t User = 0; // run as this user (and group) when not 0
    std::vector<std::string> Environment; // NAME=value settings added to its environment
};

// Starts aflitters-sim with the given arguments; stdin is /dev/null.
inline TChild Spawn(const std::vector<std::string>& args, const TSpawn& how = {})
{
    int out[2] = { -1, -1 }, err[2] = { -1, -1 };
    if ((how.Out != TSpawn::Null && ::pipe(out) != 0)
        || (how.Err != TSpawn::Null && ::pipe(err) != 0))
        return {};
    if (how.Out == TSpawn::ClosedPipe)
        ::close(out[0]);
    if (how.Err == TSpawn::ClosedPipe)
        ::close(err[0]);
    std::vector<std::string> all = With({ AFLITTERS_SIM_PATH }, args);
    std::vector<char*> argv;
    argv.reserve(all.size() + 1);
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(how.Out == TSpawn::Null ? null : out[1], 1);
        ::dup2(how.Err == TSpawn::Null ? null : err[1], 2);
        if (how.FileSizeLimit != RLIM_INFINITY) {
            const rlimit limit { how.FileSizeLimit, how.FileSizeLimit };
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ::signal(SIGXFSZ, how.IgnoreFileSizeSignal ? SIG_IGN : SIG_DFL);
        ::signal(SIGPIPE, SIG_DFL);
        if (how.Stack != RLIM_INFINITY) {
            const rlimit limit { how.Stack, how.Stack };
            ::setrlimit(RLIMIT_STACK, &limit);
        }
        if (how.AddressSpace != RLIM_INFINITY) {
            const rlimit limit { how.AddressSpace, how.AddressSpace };
            ::setrlimit(RLIMIT_AS, &limit);
        }
        for (const std::string& setting : how.Environment) {
            const auto equals = setting.find('=');
            ::setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
        }
        if (how.User != 0
            && (::setgroups(0, nullptr) != 0 || ::setgid(how.User) != 0 || ::setuid(how.User) != 0))
            ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (how.Out != TSpawn::Null)
        ::close(out[1]);
    if (how.Err != TSpawn::Null)
        ::close(err[1]);
    return { pid, how.Out == TSpawn::Pipe ? out[0] : -1, how.Err == TSpawn::Pipe ? err[0] : -1 };
}

// The former way: stdout a pipe or /dev/null, and a file size limit that makes writes fail.
inline TChild Spawn(
    const std::vector<std::string>& args, bool pipeOut, rlim_t fileSizeLimit = RLIM_INFINITY)
{
    TSpawn how;
    how.Out = pipeOut ? TSpawn::Pipe : TSpawn::Null;
    how.FileSizeLimit = fileSizeLimit;
    return Spawn(args, how);
}

// Everything left to read from fd, which it then closes.
inline std::string ReadAll(int fd)
{
    std::string text;
    char buf[1 << 16];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

// The exit status, or 1000 + the signal that killed it.
inline int Wait(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

// Waits until the directory holds more than `names`; the bound only keeps a broken build from
// hanging the suite.
inline bool AppearsBeside(const TTempDir& dir, const std::set<std::string>& names)
{
    for (int i = 0; i < 3000; ++i) {
        if (dir.Names() != names)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}
