#include "Main.h"

#include "Options.h"
#include "OutputFile.h"
#include "ProgressLine.h"
#include "Scheduler.h"
#include "StopSignals.h"
#include "StreamSink.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <unistd.h>

namespace Sim {

int Main(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    TOptions options;
    std::optional<Engine::TOutputFile> file;
    try {
        options = ParseOptions(argc, argv);
        if (!options.Help && !options.Version && options.Output) {
            try {
                file.emplace(*options.Output);
            } catch (const Engine::TOutputFileError& e) {
                throw TUsageError(
                    std::string("--output takes a regular file in an existing, writable "
                                "directory; ")
                    + e.what());
            }
        }
    } catch (const TUsageError& e) {
        std::fprintf(err, "aflitters-sim: %s\n", e.what());
        return 2;
    }
    if (options.Help || options.Version) {
        const std::string text = options.Help ? UsageText() : VersionText();
        std::fwrite(text.data(), 1, text.size(), out);
        if (std::fflush(out) != 0 || std::ferror(out)) {
            std::fprintf(err, "aflitters-sim: cannot write the %s: %s\n",
                options.Help ? "help" : "version", std::strerror(errno));
            return 1;
        }
        return 0;
    }
    if (!options.SeedGiven) {
        const auto ticks = std::chrono::system_clock::now().time_since_epoch().count();
        options.Run.Seed = static_cast<std::uint32_t>(ticks ^ (ticks >> 32));
        std::fprintf(err, "seed: %u\n", options.Run.Seed);
    }

    std::FILE* const rows = file ? file->Stream() : out;
    Engine::TStreamSink stream(rows);
    const int fd = fileno(err);
    TProgressLine line(!options.Quiet && fd >= 0 && isatty(fd) ? err : nullptr, StopSignal());
    TRowsBesideLine sink(stream, rows, line);
    Engine::TSchedule schedule;
    schedule.Jobs = options.Jobs.value_or(0);
    Engine::TSweepResult result = Engine::RunSweep(options.Run, sink, line, schedule);
    line.Erase();

    if (const int signal = StopSignal().load()) {
        if (file)
            file->Discard();
        std::fflush(out);
        return 128 + signal;
    }
    if (result.Status == Engine::TSweepResult::Done && file) {
        try {
            file->Commit();
        } catch (const Engine::TOutputFileError& e) {
            result = { Engine::TSweepResult::Failed, e.what() };
        }
    }
    if (result.Status != Engine::TSweepResult::Done) {
        if (file)
            file->Discard();
        std::fprintf(err, "aflitters-sim: %s\n", result.Error.c_str());
        return 1;
    }
    std::fflush(out);
    return std::ferror(out) ? 1 : 0;
}

} // namespace Sim
