#include "Main.h"

#include "FdSink.h"
#include "Options.h"
#include "Pictures.h"
#include "ColourName.h"
#include "OutputFile.h"
#include "ProgressLine.h"
#include "Provenance.h"
#include "Scheduler.h"
#include "StartWorld.h"
#include "StopSignals.h"
#include "StreamSink.h"
#include "UsageText.h"
#include "SystemError.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace Sim {

namespace {

    // Whether --output names stdout: "-", /dev/stdout, or another name of the pipe, terminal or
    // socket that stdout is.
    bool NamesStdout(const std::string& path, std::FILE* out)
    {
        if (path == "-" || path == "/dev/stdout")
            return true;
        struct stat named {
        }, opened {};
        const int fd = ::fileno(out);
        return fd >= 0 && ::stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode)
            && ::fstat(fd, &opened) == 0 && named.st_dev == opened.st_dev
            && named.st_ino == opened.st_ino;
    }

    // The file FILE of an option, opened as the output file is; bad input when it cannot be.
    // Where rows could go to stdout instead, a name that is no regular file says so.
    void OpenFile(std::optional<Store::TOutputFile>& file, const char* option,
        const std::string& path, bool rowsToStdout)
    {
        try {
            file.emplace(path);
        } catch (const Store::TOutputFileError& e) {
            throw TUsageError(std::string(option)
                + " takes a regular file in an existing, writable directory; " + e.what()
                + (rowsToStdout && e.NotRegular() ? "; redirect stdout to write to it" : ""));
        }
    }

    // doing: what the program is doing, for the message should memory run out.
    int Run(int argc, const char* const* argv, std::FILE* out, std::FILE* err, const char*& doing)
    {
        TOptions options;
        std::optional<Store::TOutputFile> file, metadata;
        Engine::TProvenance provenance;
        provenance.Program = "aflitters-sim";
        provenance.CommandLine.assign(argv, argv + argc);
        provenance.Started = std::chrono::system_clock::now();
        try {
            doing = "reading the command line";
            options = ParseOptions(argc, argv);
            doing = "loading the world of --load";
            if (!options.Help && !options.Version) {
                LoadStartWorld(options);
                CheckWorldFiles(options);
                if (options.Pictures.Any()) {
                    CheckPictureTargets(options.Pictures, options.Run.Shard.Index);
                    options.Run.Watch = PictureWatch(options.Pictures, options.Run.Steps);
                }
            }
            doing = "opening the file of --output";
            if (!options.Help && !options.Version && options.Output
                && !NamesStdout(*options.Output, out))
                OpenFile(file, "--output", *options.Output, true);
            if (!options.Help && !options.Version && options.Metadata)
                OpenFile(metadata, "--metadata", *options.Metadata, false);
            // The first run's table must be writable before any run starts; the file itself
            // is only written when that run has finished.
            if (!options.Help && !options.Version && !options.Run.LineagePath.empty()) {
                try {
                    Store::TOutputFile(Engine::LineagePathOf(options.Run, options.Run.Shard.Index))
                        .Discard();
                } catch (const Store::TOutputFileError& e) {
                    throw TUsageError(
                        std::string("--lineage takes a regular file in an existing, writable "
                                    "directory; ")
                        + e.what());
                }
            }
        } catch (const TUsageError& e) {
            std::fprintf(err, "aflitters-sim: %s\n", e.what());
            return 2;
        } catch (const TLoadFailed& e) {
            std::fprintf(err, "aflitters-sim: %s\n", Printable(e.what()).c_str());
            return 1;
        } catch (const TLoadStopped& stop) {
            return 128 + stop.Signal;
        }
        if (options.Help || options.Version) {
            doing = options.Help ? "writing the help" : "writing the version";
            const std::string text = options.Help ? UsageText() : VersionText();
            std::fwrite(text.data(), 1, text.size(), out);
            if (std::fflush(out) != 0 || std::ferror(out)) {
                std::fprintf(err, "aflitters-sim: cannot write the %s: %s\n",
                    options.Help ? "help" : "version", Store::SystemErrorText(errno).c_str());
                return 1;
            }
            return 0;
        }
        // The record of how the rows were made, written whatever the end (a stop, a failure)
        // once the sweep was started: with the status the program exits with.
        const auto finish = [&](int status) {
            if (!metadata)
                return status;
            provenance.Ended = std::chrono::system_clock::now();
            provenance.ExitStatus = status;
            provenance.SeedFromClock = !options.SeedGiven && !options.Load;
            provenance.Jobs = options.Jobs.value_or(Engine::AvailableCores());
            provenance.Output = options.Output.value_or("-");
            const TPictureOptions& pictures = options.Pictures;
            provenance.Pictures = Engine::TPictureRecord { pictures.Video, pictures.Frames,
                pictures.Every, pictures.Width, pictures.Height, pictures.Rate,
                Media::ColourByOption(pictures.Colour) };
            const std::string text = Engine::ProvenanceText(
                options.Run, provenance, options.Load.value_or(std::string()));
            try {
                for (std::size_t done = 0; done < text.size();) {
                    const ssize_t n
                        = ::write(metadata->Fd(), text.data() + done, text.size() - done);
                    if (n < 0 && errno == EINTR)
                        continue;
                    if (n < 0)
                        throw Store::TOutputFileError(
                            *options.Metadata + ": " + Store::SystemErrorText(errno),
                            Store::SystemErrorText(errno));
                    done += static_cast<std::size_t>(n);
                }
                metadata->Commit();
            } catch (const Store::TOutputFileError& e) {
                metadata->Discard();
                std::fprintf(err, "aflitters-sim: cannot write the metadata: %s\n",
                    Printable(e.what()).c_str());
                return status == 0 ? 1 : status;
            }
            return status;
        };

        // A loaded world without --seed goes on with its own random source.
        if (!options.SeedGiven && !options.Load) {
            const auto ticks = std::chrono::system_clock::now().time_since_epoch().count();
            options.Run.Seed = static_cast<std::uint32_t>(ticks ^ (ticks >> 32));
            // A run whose seed cannot be told cannot be repeated.
            if (std::fprintf(err, "seed: %u\n", options.Run.Seed) < 0 || std::fflush(err) != 0)
                return finish(1);
        }

        doing = "setting up the sweep";
        const int errFd = ::fileno(err);
        TProgressLine poll(
            !options.Quiet && errFd >= 0 && ::isatty(errFd) ? err : nullptr, StopSignal(), err);
        // Rows go straight to the descriptor where there is one, so that a stop is not held up
        // by a reader that does not read; a stream without one (in tests) takes them as they
        // come.
        const int rowsFd = file ? file->Fd() : ::fileno(out);
        std::unique_ptr<Engine::TRowSink> rows;
        if (rowsFd >= 0)
            rows = std::make_unique<Engine::TFdSink>(rowsFd, poll);
        else
            rows = std::make_unique<Engine::TStreamSink>(out);
        TRowsBesideLine sink(*rows, rowsFd, poll);
        Engine::TSchedule schedule;
        schedule.Jobs = options.Jobs.value_or(0);
        doing = "running the sweep";
        Engine::TSweepResult result = Engine::RunSweep(options.Run, sink, poll, schedule);
        doing = "finishing the output";
        poll.Erase();

        if (const int signal = StopSignal().load()) {
            if (file)
                file->Discard();
            std::fflush(out);
            return finish(128 + signal);
        }
        if (result.Status == Engine::TSweepResult::Done && file) {
            try {
                file->Commit();
            } catch (const Store::TOutputFileError& e) {
                result = { Engine::TSweepResult::Failed, e.what(), {} };
            }
        }
        if (result.Status != Engine::TSweepResult::Done) {
            if (file)
                file->Discard();
            std::fprintf(err, "aflitters-sim: %s\n", Printable(result.Error).c_str());
            return finish(1);
        }
        std::fflush(out);
        // The rows are in place; a world that could not be saved still fails the run.
        if (!result.SaveError.empty()) {
            std::fprintf(err, "aflitters-sim: %s\n", Printable(result.SaveError).c_str());
            return finish(1);
        }
        return finish(std::ferror(out) ? 1 : 0);
    }

} // namespace

int Main(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    const char* doing = "starting";
    try {
        return Run(argc, argv, out, err, doing);
    } catch (const std::bad_alloc&) {
        // No allocation: the message is put together as it is written.
        std::fputs("aflitters-sim: out of memory while ", err);
        std::fputs(doing, err);
        std::fputs("\n", err);
        return 1;
    }
}

} // namespace Sim
