/*
 * Turns a run's world into pictures while the run goes on. CheckPictureTargets comes first: it
 * looks for ffmpeg, keeps its path in the options and tries the first run's targets. PictureWatch
 * then copies those options into a TPictureMaker, whose Make gives a run its own TPictureRun. That
 * watch draws the world at the start and after every Every-th step, and hands the frame either to
 * a video, which Finish ends, or to a numbered PNG in the run's folder.
 */
#include "Pictures.h"

#include "MediaError.h"
#include "OutputFile.h"
#include "Picture.h"
#include "Png.h"
#include "RunConfig.h"
#include "SystemError.h"
#include "UsageError.h"
#include "Video.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace Sim {

std::string FrameName(std::uint64_t n, std::uint64_t frames)
{
    // The width comes from the total and not from n: with 12345678 frames, frame 42 becomes
    // frame-00000042.png, and with 1000 frames it becomes frame-000042.png.
    const std::size_t digits = std::max<std::size_t>(6, std::to_string(frames).size());
    std::string number = std::to_string(n);
    // The test also keeps the unsigned subtraction from wrapping when n has more digits than the
    // width.
    if (number.size() < digits)
        number.insert(0, digits - number.size(), '0');
    return "frame-" + number + ".png";
}

namespace {

    // Why dir cannot take the frames, or empty: it must be a folder this user may write in,
    // or a name a folder can be made under in one.
    std::string FolderFault(const std::string& dir)
    {
        struct stat info { };
        if (::stat(dir.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode))
                return "is not a folder";
            if (::access(dir.c_str(), W_OK | X_OK) != 0)
                return "cannot be written: " + Store::SystemErrorText(errno);
            return {};
        }
        // Only a missing name goes on to the parent check; a refused lookup, for one, is reported
        // as it is.
        if (errno != ENOENT)
            return "cannot be looked at: " + Store::SystemErrorText(errno);
        // A trailing slash leaves an empty last part, which is dropped before the parent is taken:
        // out/run/ becomes out/run and then out. A bare name such as frames has an empty parent,
        // which stands for the current folder.
        std::filesystem::path parent = std::filesystem::path(dir).lexically_normal();
        if (!parent.has_filename())
            parent = parent.parent_path();
        parent = parent.parent_path();
        const std::string above = parent.empty() ? std::string(".") : parent.string();
        if (::stat(above.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return "is in a folder that does not exist";
        if (::access(above.c_str(), W_OK | X_OK) != 0)
            return "cannot be made: " + Store::SystemErrorText(errno);
        return {};
    }

    class TPictureRun final : public Engine::TRunWatch {
    public:
        // One picture at the start plus one per full Every steps: 10 steps with Every 4 give 1 + 2
        // = 3, after 0, 4 and 8 steps. Every must not be 0.
        TPictureRun(const TPictureOptions& options, std::uint64_t run, std::uint64_t steps)
            : Options(options), Frames(1 + steps / options.Every)
        {
            Picture.Width = options.Width;
            Picture.Height = options.Height;
            Picture.Colouring.By = options.Colour;
            // A video target wins: with both set, no PNG frames are written.
            if (!options.Video.empty()) {
                Media::TVideoSettings settings;
                settings.Width = options.Width;
                settings.Height = options.Height;
                settings.FrameRate = options.Rate;
                Video.emplace(
                    Engine::PathForRun(options.Video, run), settings, options.Ffmpeg);
            } else {
                Folder = Engine::PathForRun(options.Frames, run);
                // CheckPictureTargets tries only the first run's folder, so each run checks its
                // own here.
                if (const std::string fault = FolderFault(Folder); !fault.empty())
                    throw Media::TMediaError("the frames' folder \"" + Folder + "\" " + fault);
                std::error_code error;
                // An existing folder is no error here, and only the last part of the path is made.
                std::filesystem::create_directory(Folder, error);
                if (error)
                    throw Media::TMediaError("cannot make the frames' folder \"" + Folder
                        + "\": " + Store::SystemErrorText(error.value()));
            }
        }

        void Start(const Flitters::TWorld& world, std::uint64_t) override { Shoot(world); }
        // Counted down rather than divided: this runs after every step.
        void Stepped(const Flitters::TWorld& world, std::uint64_t) override
        {
            // With Every 3 the counter goes 3, 2, 1, 0, so the picture falls on the third step and
            // the count starts afresh.
            if (--UntilFrame == 0) {
                UntilFrame = Options.Every;
                Shoot(world);
            }
        }
        void Finish(const Flitters::TWorld&, std::uint64_t) override
        {
            if (Video)
                Video->Finish();
        }

    private:
        void Shoot(const Flitters::TWorld& world)
        {
            Media::DrawPicture(Renderer, world, Picture, Frame);
            ++Shot;
            if (Video)
                Video->Add(Frame);
            else
                Media::WritePng(
                    (std::filesystem::path(Folder) / FrameName(Shot, Frames)).string(), Frame);
        }

        // Refers to the maker's copy, so the maker must outlive the run.
        const TPictureOptions& Options;
        const std::uint64_t Frames; // the run's frames, when it runs to its end
        std::uint64_t UntilFrame = Options.Every;
        std::uint64_t Shot = 0;
        Media::TPicture Picture;
        Render::TRenderer Renderer;
        Render::TFrame Frame;
        std::optional<Media::TVideo> Video;
        std::string Folder;
    };

    class TPictureMaker final : public Engine::TWatchMaker {
    public:
        TPictureMaker(const TPictureOptions& options, std::uint64_t steps)
            : Options(options), Steps(steps)
        {
        }
        std::unique_ptr<Engine::TRunWatch> Make(std::uint64_t run) const override
        {
            return std::make_unique<TPictureRun>(Options, run, Steps);
        }

    private:
        const TPictureOptions Options;
        const std::uint64_t Steps;
    };

} // namespace

void CheckPictureTargets(TPictureOptions& pictures, std::uint64_t firstRun)
{
    if (!pictures.Video.empty()) {
        try {
            pictures.Ffmpeg = Media::FindFfmpeg();
        } catch (const Media::TMediaError&) {
            throw TUsageError("--video records through the ffmpeg program, and there is no "
                              "ffmpeg on PATH (Debian's package ffmpeg)");
        }
        const std::string path = Engine::PathForRun(pictures.Video, firstRun);
        try {
            // Only whether the file can be opened matters here; it is dropped again, and the run's
            // recorder gets its path anew.
            Store::TOutputFile(path).Discard();
        } catch (const Store::TOutputFileError& e) {
            throw TUsageError(
                std::string("--video takes a regular file in an existing, writable directory; ")
                + e.what());
        }
    }
    if (!pictures.Frames.empty()) {
        const std::string dir = Engine::PathForRun(pictures.Frames, firstRun);
        if (const std::string fault = FolderFault(dir); !fault.empty())
            throw TUsageError("--frames takes a folder that exists or can be made in a "
                              "writable one; \""
                + dir + "\" " + fault);
    }
}

std::shared_ptr<const Engine::TWatchMaker> PictureWatch(
    const TPictureOptions& pictures, std::uint64_t steps)
{
    return std::make_shared<TPictureMaker>(pictures, steps);
}

} // namespace Sim
