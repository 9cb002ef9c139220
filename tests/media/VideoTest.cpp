// Videos recorded through the real ffmpeg and read back by ffprobe; ffmpeg failing, killed or
// writing to a full disk; the checks before a recording starts.
#include "FfProbe.h"
#include "MediaError.h"
#include "Program.h"
#include "ScratchDir.h"
#include "Video.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <map>
#include <sys/stat.h>

using namespace Media;

namespace {

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Frame n: a block that moves along a dark ground, so that frames differ.
Render::TFrame Moving(int width, int height, int n)
{
    Render::TFrame frame(width, height);
    Render::TPixelsRef ref = frame.Ref();
    // The block is a quarter of the width and fills the upper half, moving three pixels a frame.
    // The remainder wraps it round the right edge: at width 64, frame 20 covers columns 60 to 63
    // and 0 to 11.
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 4; ++x)
            ref.Row(y)[(x + n * 3) % width] = Render::Rgb(255, 255, 0);
    return frame;
}

std::string Script(const TScratchDir& dir, const std::string& name, const std::string& text)
{
    // The script needs bash itself, not any sh, because one of the callers slices its arguments
    // with ${@:1:$#-1}.
    std::string path = dir.Write(name, "#!/bin/bash\n" + text);
    ::chmod(path.c_str(), 0755);
    return path;
}

// GoogleTest builds a new fixture for each test, so Dir is not shared between tests and the counts
// of names in it take in only the files of the test at hand. A skip in SetUp keeps the test body
// from running, so the bodies can take Ffmpeg as found.
class VideoTest : public testing::Test {
protected:
    void SetUp() override
    {
        const auto found = FindProgram("ffmpeg");
        if (!found || !HaveFfmpeg())
            GTEST_SKIP() << "ffmpeg and ffprobe are not installed (Debian's package ffmpeg)";
        Ffmpeg = *found;
    }
    std::string Ffmpeg;
    TScratchDir Dir;
};

} // namespace

TEST_F(VideoTest, FfprobeSeesEveryFrameAtItsSize)
{
    const struct {
        const char* name;
        const char* codec;
        int width, height, frames;
    } cases[] = {
        { "clip.mp4", "h264", 64, 48, 10 },
        { "Clip.WEBM", "vp9", 30, 20, 7 },
        { "it's a \"clip\" $HOME: -y.mp4", "h264", 16, 16, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Dir / c.name;
        {
            // The inner block ends the recorder's life before the file is probed. Finish comes
            // first because the file is read back as a complete video, and Frames still answers
            // after it.
            TVideo video(path, { c.width, c.height, 10, false }, Ffmpeg);
            for (int n = 0; n < c.frames; ++n)
                video.Add(Moving(c.width, c.height, n));
            video.Finish();
            EXPECT_EQ(video.Frames(), std::uint64_t(c.frames));
        }
        // The shell quoting of Probe cannot take a quote: the odd name is probed by a link.
        const std::string plain = Dir / "probed";
        // create_symlink fails if the name is taken, so a link left from an earlier round goes
        // first. Removing a missing one is no error.
        std::filesystem::remove(plain);
        std::filesystem::create_symlink(path, plain);
        auto fields = Probe(plain);
        EXPECT_EQ(fields["codec_name"], c.codec);
        EXPECT_EQ(fields["width"], std::to_string(c.width));
        EXPECT_EQ(fields["height"], std::to_string(c.height));
        EXPECT_EQ(fields["nb_read_frames"], std::to_string(c.frames));
        // The link must be gone before the names are counted at the end, where just one file a
        // case is expected.
        std::filesystem::remove(plain);
    }
    // Nothing but the videos: no temporary file is left.
    EXPECT_EQ(Dir.Names().size(), std::size(cases));
}

TEST_F(VideoTest, AnFfmpegThatFailsOrIsKilledIsReported)
{
    // Takes at most 100 bytes of its input, complains on stderr and exits with status 1. Both the
    // status and the complaint have to turn up in the exception's message.
    const std::string early = Script(Dir, "early-ffmpeg",
        "head -c 100 >/dev/null\necho \"Unknown encoder 'libx264'\" >&2\nexit 1\n");
    // Runs the real ffmpeg with its last argument replaced by /dev/full, which relies on the
    // output file being passed last. Because of exec, ffmpeg takes over the script's process, so
    // its exit status is the one seen.
    const std::string full
        = Script(Dir, "full-ffmpeg", "exec \"" + Ffmpeg + "\" \"${@:1:$#-1}\" file:/dev/full\n");
    const struct {
        const char* name;
        std::string ffmpeg;
        bool kill;
        bool keep;
        const char* says;
    } cases[] = {
        { "exits early", early, false, false, "ffmpeg failed (exit status 1): Unknown encoder 'libx264'" },
        { "a full disk", full, false, false, "No space left on device" },
        { "killed, nothing kept", Ffmpeg, true, false, "ffmpeg was ended by signal 9" },
        { "killed, what was written kept", Ffmpeg, true, true, "what was written is kept" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Dir / "broken.mp4";
        std::filesystem::remove(path);
        // Stays empty if nothing is thrown, and then both text checks below fail.
        std::string said;
        try {
            // The recorder lives inside the try block, so it is already destroyed when the checks
            // run and its tidying up is part of what they see. The exception may come from Add or
            // from Finish; either will do.
            TVideo video(path, { 320, 240, 25, c.keep }, c.ffmpeg);
            // Enough frames to pass any pipe's buffer: the failure shows while adding.
            for (int n = 0; n < 400; ++n) {
                video.Add(Moving(320, 240, n));
                if (c.kill && n == 150)
                    ::kill(video.ProcessId(), SIGKILL);
            }
            video.Finish();
        } catch (const TMediaError& e) {
            said = e.what();
        }
        EXPECT_TRUE(Contains(said, c.says)) << said;
        EXPECT_TRUE(Contains(said, "the video \"" + path + "\" was broken off after")) << said;
        EXPECT_EQ(std::filesystem::exists(path), c.keep);
        // What was kept plays: the fragments written before ffmpeg was killed.
        if (c.keep) {
            // The leading 0 keeps std::stoi from throwing when the field is missing: an empty text
            // becomes 0 and fails the comparison, while 150 is read from 0150 as decimal.
            EXPECT_GT(std::stoi("0" + Probe(path)["nb_read_frames"]), 0) << std::filesystem::file_size(path);
        }
        // Only the scripts and what was kept: no temporary file.
        EXPECT_EQ(Dir.Names().size(), 2u + (c.keep ? 1 : 0));
    }
}

// 48 x 64 has as many pixels as 64 x 48, so a check of the total alone would let it in. The
// refusal does not end the recording: the next frame is accepted, and it alone is counted.
TEST_F(VideoTest, FramesOfAnotherSizeAreRefused)
{
    TVideo video(Dir / "sized.mp4", { 64, 48, 25, false }, Ffmpeg);
    EXPECT_THROW(video.Add(Moving(48, 64, 0)), TMediaError);
    video.Add(Moving(64, 48, 0));
    video.Finish();
    EXPECT_EQ(video.Frames(), 1u);
}

// Uses no fixture, so it runs where ffmpeg is not installed. The program path leads nowhere, and
// each message must give the reason for the refusal, not a failed start.
TEST(Video, RefusedBeforeAnyRecording)
{
    const TScratchDir dir;
    std::filesystem::create_directory(dir / "folder.mp4");
    const struct {
        const char* name;
        std::string path;
        TVideoSettings settings;
        const char* says;
    } cases[] = {
        { "no format", dir / "clip.avi", {}, "must be named .mp4 (H.264) or .webm (VP9)" },
        { "an odd width", dir / "clip.mp4", { 641, 400, 25, false }, "not 641 x 400" },
        { "no height", dir / "clip.mp4", { 640, 0, 25, false }, "even numbers from 2 to 10000" },
        { "too wide", dir / "clip.mp4", { 10002, 400, 25, false }, "not 10002 x 400" },
        { "no frame rate", dir / "clip.webm", { 640, 400, 0, false }, "1 to 240 frames a second" },
        { "a missing folder", dir / "missing/clip.mp4", {}, "cannot have a file created" },
        { "a folder", dir / "folder.mp4", {}, "is a directory" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // No ffmpeg is started: these are refused first.
            TVideo video(c.path, c.settings, "/nonexistent/ffmpeg");
            ADD_FAILURE() << "started";
        } catch (const TMediaError& e) {
            EXPECT_TRUE(Contains(e.what(), c.says)) << e.what();
        }
    }
    // Nothing was created by the refused recordings, not even for those whose folder exists.
    EXPECT_EQ(dir.Names(), std::set<std::string> { "folder.mp4" });
    EXPECT_EQ(VideoFormatOf("a.Mp4"), TVideoFormat::Mp4);
    EXPECT_EQ(VideoFormatOf("a.webm"), TVideoFormat::WebM);
    // Just the last extension decides, in any case of letters.
    EXPECT_EQ(VideoFormatOf("a.mp4.part"), std::nullopt);
    // An odd side goes down to the even number below it, except that 1 becomes 2, as 0 would be no
    // side at all.
    EXPECT_EQ(EvenSide(641), 640);
    EXPECT_EQ(EvenSide(1), 2);
}

TEST(Program, FoundOnAPathAsAShellWould)
{
    const TScratchDir dir;
    std::filesystem::create_directories(dir / "a");
    std::filesystem::create_directories(dir / "b");
    // Folders usually carry execute permission too, so that permission alone must not make this
    // one a program.
    std::filesystem::create_directories(dir / "b/tool-dir");
    // Comes first on the path but cannot be run, so the search has to go on to b/tool instead of
    // stopping at the first matching name.
    dir.Write("a/tool", "not executable");
    const std::string runnable = Script(dir, "b/tool", "exit 0\n");
    Script(dir, "a/other", "exit 0\n");
    const std::string a = dir / "a", b = dir / "b";
    const struct {
        const char* name;
        std::string program, path;
        std::optional<std::string> expected;
    } cases[] = {
        { "the first executable one", "tool", a + ":" + b, runnable },
        { "none on the path", "tool", a, std::nullopt },
        { "a folder of that name is no program", "tool-dir", b, std::nullopt },
        { "a name with a slash is taken as it is", runnable, "", runnable },
        { "an empty path", "tool", "", std::nullopt },
        { "no name", "", a + ":" + b, std::nullopt },
    };
    // A name with a slash skips the search, so it is found even with an empty path. An empty name
    // finds nothing, although joining it to a folder would give a path that exists.
    for (const auto& c : cases)
        EXPECT_EQ(FindProgram(c.program, c.path), c.expected) << c.name;
}
