// The runner's pictures: --video read back by ffprobe, --frames decoded by Qt's PNG reader and
// compared with worlds worked out by hand, and the refusals and failures around them.
#include "FfProbe.h"
#include "PixelChars.h"
#include "SimHarness.h"
#include "WorldFile.h"

#include <QImage>

#include <gtest/gtest.h>

#include <map>

namespace {

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Runs the program as a process of its own to its end; its stderr.
Result RunProcess(const std::vector<std::string>& args, TSpawn how)
{
    // The pipe is set here whatever the caller put in its own copy, since the message is what
    // these tests compare. Stdout is not collected, so the Result's out is an empty string even if
    // the program printed rows.
    how.Err = TSpawn::Pipe;
    const TChild child = Spawn(args, how);
    // Stderr is read to its end before the wait: a child blocked on a full pipe would never exit
    // if the order were turned round.
    const std::string err = child.Err >= 0 ? ReadAll(child.Err) : std::string();
    return { Wait(child.Pid), "", err };
}

// A garden of 4 x 2 cells: a grown flitter at (0, 0) and a young one at (3, 1), both of
// health -25 (the health scale's low end), and food at (1, 1).
std::string SaveSmallWorld(const TTempDir& dir)
{
    // Two flitters and one food. What InitPopulation chose for the positions, ages and health is
    // overwritten below, so the expected pictures do not hang on random numbers.
    Flitters::TWorld w(2, 1);
    w.FieldWidth = 4;
    w.FieldHeight = 2;
    Flitters::InitPopulation(w);
    w.Population[0].X = 0;
    w.Population[0].Y = 0;
    // The two ages fall on either side of the grown limit: in the picture by kind, age 10 shows as
    // Y and age 2 as R.
    w.Population[0].Age = 10;
    w.Population[1].X = 3;
    w.Population[1].Y = 1;
    w.Population[1].Age = 2;
    for (auto& f : w.Population)
        f.Health = -25;
    w.Food[0].X = 1;
    w.Food[0].Y = 1;
    std::string path = dir / "small.json";
    Store::SaveWorld(path, w, 3);
    return path;
}

// A PNG file a character a pixel, as Qt reads it; "" when it cannot.
std::vector<std::string> PngChars(const std::string& path)
{
    QImage image;
    // A file that cannot be read gives one empty row, which equals none of the expected pictures,
    // so the comparison in the test reports it.
    if (!image.load(QString::fromStdString(path), "PNG"))
        return { "" };
    return PixelRows(
        image.width(), image.height(), [&image](int x, int y) { return image.pixel(x, y); });
}

} // namespace

// Each case spoils one thing on the command line and must end with status 2, a single line on
// stderr and a directory that holds no more than before.
TEST(Pictures, RefusedBeforeAnyStep)
{
    const TTempDir dir;
    // A folder with a video's name and a plain file where a folder is wanted: the cases near the
    // end of the table point --video and --frames at them, and the listing at the end of the loop
    // expects both still there.
    std::filesystem::create_directory(dir / "folder.mp4");
    WriteFile(dir / "file", "");
    const std::string video = dir / "v.mp4";
    const struct {
        std::vector<std::string> args;
        // A part of the message, not all of it; some cases give only the tail that tells them
        // apart. 65x40 is refused for its odd width because it is for a video, while 10001x5 for
        // frames is refused for passing 10000.
        std::string says;
    } cases[] = {
        { { "--video", dir / "v.avi" },
            "--video takes a file named .mp4 (H.264) or .webm (VP9), not \"" + dir / "v.avi"
                + "\"" },
        { { "--video", video, "--frames", dir / "f" },
            "--video and --frames make the same pictures two ways; give one of them" },
        { { "--video-size", "64x40" }, "--video-size needs --video or --frames" },
        { { "--colour", "age" }, "--colour needs --video or --frames" },
        { { "--video-rate", "30", "--frames", dir / "f" }, "--video-rate needs --video" },
        { { "--video", video, "--video-size", "65x40" },
            "--video-size takes WxH, a width and a height in pixels from 2 to 10000, both even "
            "for a video (H.264 and VP9 need them even), such as 640x400, not \"65x40\"" },
        { { "--frames", dir / "f", "--video-size", "64x" }, "such as 640x400, not \"64x\"" },
        { { "--frames", dir / "f", "--video-size", "10001x5" }, "not \"10001x5\"" },
        { { "--video", video, "--video-rate", "0" },
            "--video-rate takes a whole number from 1 to 240, not \"0\"" },
        { { "--frames", dir / "f", "--video-every", "0" },
            "--video-every takes a whole number from 1 to 9223372036854775807, not \"0\"" },
        { { "--video", video, "--colour", "red" },
            "--colour takes one of kind, health, age, strength, food-pull, centre-pull, "
            "generation, not \"red\"" },
        { { "--video", video, "--runs", "2" },
            "--video in a sweep of 2 runs needs {run} in the file name, for the run's number, "
            "not \""
                + video + "\"" },
        { { "--frames", dir / "f", "--food-gain", "1,2" },
            "--frames in a sweep of 2 runs needs {run} in the folder name" },
        { { "--video", dir / "missing/v.mp4" },
            "--video takes a regular file in an existing, writable directory; \""
                + dir / "missing/v.mp4" + "\" cannot have a file created beside it" },
        { { "--video", dir / "folder.mp4" }, "\"" + dir / "folder.mp4" + "\" is a directory" },
        { { "--frames", dir / "missing/f" }, "is in a folder that does not exist" },
        { { "--frames", dir / "file" }, "\"" + dir / "file" + "\" is not a folder" },
        { { "--video", video, "--save", video },
            "--save and --video name one file, \"" + video + "\"" },
        { { "--video", video, "--output", video },
            "--output and --video name one file, \"" + video + "\"" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        const Result r = RunSim(With({ "--seed", "1", "--steps", "5", "--quiet" }, c.args));
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("aflitters-sim: ", 0), 0u) << r.err;
        EXPECT_TRUE(Contains(r.err, c.says)) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // Neither a video, a frames folder nor a temporary file may appear, so the check must come
        // before the runner creates anything.
        EXPECT_EQ(dir.Names(), (std::set<std::string> { "file", "folder.mp4" }));
    }
}

TEST(Pictures, WithoutFfmpegOnThePathTheVideoIsRefused)
{
    const TTempDir dir;
    TSpawn how;
    // The bin folder is never created, so the lookup fails whether or not this machine has ffmpeg,
    // and the test needs no skip.
    how.Environment = { "PATH=" + dir / "bin" };
    const Result r = RunProcess({ "--seed", "1", "--video", dir / "v.mp4" }, how);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
        "aflitters-sim: --video records through the ffmpeg program, and there is no ffmpeg on "
        "PATH (Debian's package ffmpeg)\n");
    EXPECT_TRUE(dir.Names().empty());
}

// The count is one frame for the start plus one for each full K steps. With 9 steps and K = 2,
// frames come at the start and after steps 2, 4, 6 and 8, which makes 5; step 9 adds none.
TEST(Pictures, FfprobeSeesAFrameAtTheStartAndAfterEveryKthStep)
{
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg and ffprobe are not installed (Debian's package ffmpeg)";
    const TTempDir dir;
    const std::string saved = SaveSmallWorld(dir);
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> files;
        const char* codec;
        const char* width;
        const char* height;
        const char* frames;
    } cases[] = {
        { "every 2nd of 9 steps", { "--steps", "9", "--video-every", "2", "--video", "a.mp4",
              "--video-size", "64x40" },
            { "a.mp4" }, "h264", "64", "40", "5" },
        { "a WebM file, every step, the default size",
            { "--steps", "3", "--video", "b.webm", "--colour", "generation" }, { "b.webm" },
            "vp9", "640", "400", "4" },
        { "a sweep, a video a run", { "--steps", "4", "--runs", "2", "--video", "c-{run}.mp4",
              "--video-size", "32x20", "--video-rate", "5" },
            { "c-0.mp4", "c-1.mp4" }, "h264", "32", "20", "5" },
        { "a loaded world", { "--load", saved, "--steps", "2", "--video", "d.mp4",
              "--video-size", "16x8" },
            { "d.mp4" }, "h264", "16", "8", "3" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args { "--seed", "3", "--quiet" };
        // Only the video names are moved into the temporary directory; the saved world's path is
        // already complete. The {run} in a name goes through untouched for the runner to fill in,
        // giving c-0.mp4 and c-1.mp4.
        for (const std::string& a : c.args)
            args.push_back(Contains(a, ".mp4") || Contains(a, ".webm") ? dir / a : a);
        const Result r = RunSim(args);
        EXPECT_EQ(r.status, 0) << r.err;
        for (const std::string& file : c.files) {
            auto fields = Probe(dir / file);
            EXPECT_EQ(fields["codec_name"], c.codec) << file;
            EXPECT_EQ(fields["width"], c.width) << file;
            EXPECT_EQ(fields["height"], c.height) << file;
            // This is ffprobe's count from reading the stream, so a file cut short would show
            // fewer frames than the runner drew.
            EXPECT_EQ(fields["nb_read_frames"], c.frames) << file;
        }
    }
}

// A cell is the largest whole number of pixels that fits both ways, and the rest is margin, shown
// as #. 8x2 gives cells of 1 pixel and two spare columns on each side. 9x4 gives cells of 2 and
// one spare column, which falls on the right because half of 1 rounds down to 0.
TEST(Pictures, FramesAreTheWorldPixelByPixel)
{
    const TTempDir dir;
    const std::string saved = SaveSmallWorld(dir);
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> expected;
    } cases[] = {
        { "by kind, the garden centred", { "--video-size", "8x2" },
            { "##Y...##", "##.G.R##" } },
        { "by health: on the colour map, food grey", { "--video-size", "4x2", "--colour", "health" },
            { "L...", ".g.L" } },
        { "two pixels a cell, the last column outside", { "--video-size", "9x4" },
            { "YY......#", "YY......#", "..GG..RR#", "..GG..RR#" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string frames = dir / "frames";
        // The cases share one folder name, so without this a picture left by the case before could
        // be read as this one's.
        std::filesystem::remove_all(frames);
        // Zero steps leave only the picture of the start, the loaded world itself, which is why
        // the test reads frame 1.
        const Result r = RunSim(With(
            { "--load", saved, "--steps", "0", "--quiet", "--frames", frames }, c.args));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(PngChars(frames + "/frame-000001.png"), c.expected);
    }
}

// Five steps with a picture every 2 give the start, step 2 and step 4. The files are numbered 1 to
// 3 in the order drawn, not by step, and each run counts from 1 in its own folder.
TEST(Pictures, FramesAreNamedInOrderARunAFolder)
{
    const TTempDir dir;
    const Result r = RunSim({ "--seed", "2", "--steps", "5", "--video-every", "2", "--runs", "2",
        "--quiet", "--frames", dir / "run-{run}", "--video-size", "30x20", "--metadata",
        dir / "m.json" });
    ASSERT_EQ(r.status, 0) << r.err;
    const std::set<std::string> names { "frame-000001.png", "frame-000002.png",
        "frame-000003.png" };
    for (const char* run : { "run-0", "run-1" }) {
        std::set<std::string> found;
        for (const auto& e : std::filesystem::directory_iterator(dir / run))
            found.insert(e.path().filename().string());
        EXPECT_EQ(found, names) << run;
        QImage image;
        EXPECT_TRUE(image.load(QString::fromStdString(dir / run + "/frame-000003.png")));
        EXPECT_EQ(image.size(), QSize(30, 20));
    }
    // The metadata keeps the folder name as given, with {run} not filled in, and records the rate
    // 25 and the colour "kind" although neither was on the command line.
    const std::string meta = ReadFile(dir / "m.json");
    EXPECT_TRUE(Contains(meta,
        "\"video\": null, \"frames\": \"" + dir / "run-{run}"
            + "\", \"video_every\": 2, \"video_size\": [30, 20], \"video_rate\": 25, "
              "\"colour\": \"kind\""))
        << meta;
}

TEST(Pictures, AFfmpegThatFailsOrAFullDiskFailsTheRunAndKeepsNothing)
{
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg and ffprobe are not installed (Debian's package ffmpeg)";
    const TTempDir dir;
    std::filesystem::create_directory(dir / "bin");
    WriteFile(dir / "bin/ffmpeg", "#!/bin/bash\necho 'Unknown encoder' >&2\nexit 1\n");
    ::chmod((dir / "bin/ffmpeg").c_str(), 0755);
    const struct {
        const char* name;
        std::vector<std::string> environment;
        // The largest file, in bytes, the process may write. 20000 is too little for the 300-step
        // video, so the real ffmpeg runs into the limit; the first case sets none.
        rlim_t fileSize;
        const char* says;
    } cases[] = {
        { "ffmpeg exits", { "PATH=" + dir / "bin" }, RLIM_INFINITY,
            "ffmpeg failed (exit status 1): Unknown encoder" },
        { "the file can take no more", {}, 20000, "File too large" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSpawn how;
        how.Environment = c.environment;
        how.FileSizeLimit = c.fileSize;
        const std::string video = dir / "v.mp4";
        const Result r = RunProcess({ "--seed", "1", "--steps", "300", "--quiet", "--video",
                                        video, "--video-size", "320x200" },
            how);
        // Status 1, not the 2 of a refused command line: the run had already begun when the
        // recording broke.
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("aflitters-sim: the video \"" + video + "\" was broken off after", 0),
            0u)
            << r.err;
        EXPECT_TRUE(Contains(r.err, c.says)) << r.err;
        EXPECT_TRUE(Contains(r.err, "; nothing is kept\n")) << r.err;
        // Both the video and the recording beside it must be gone. The cases share the directory,
        // so leftovers of the first would also fail the second.
        EXPECT_EQ(dir.Names(), std::set<std::string> { "bin" });
    }
}

TEST(Pictures, AStoppedRunKeepsTheVideoItRecorded)
{
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg and ffprobe are not installed (Debian's package ffmpeg)";
    const TTempDir dir;
    const std::string video = dir / "v.mp4";
    // So many steps that the run cannot end by itself before the signal arrives.
    const TChild child = Spawn({ "--seed", "1", "--steps", "100000000", "--quiet", "--video",
        video, "--video-size", "64x40" });
    // This must stop the test: kill with a pid of 0 or -1 would signal the test's own process
    // group or every process it may reach.
    ASSERT_GT(child.Pid, 0);
    // Until the recording beside the video has a few seconds of frames in it.
    const auto recorded = [&] {
        // While it runs, the recording lies beside the target under a hidden name that begins with
        // .v.mp4. and is found by that prefix.
        for (const auto& e : std::filesystem::directory_iterator(dir.Path))
            if (e.path().filename().string().rfind(".v.mp4.", 0) == 0 && e.is_regular_file()
                && e.file_size() > 20000)
                return true;
        return false;
    };
    // Waits at least 30 seconds, 3000 times 10 ms, before giving up.
    for (int i = 0; i < 3000 && !recorded(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // An EXPECT, so that on failure the child is still signalled and waited for below and not left
    // running.
    EXPECT_TRUE(recorded());
    ::kill(child.Pid, SIGINT);
    // 130 is 128 plus 2, the number of SIGINT, as shells report it.
    EXPECT_EQ(Wait(child.Pid), 130);
    EXPECT_EQ(dir.Names(), std::set<std::string> { "v.mp4" });
    // The leading "0" makes a missing count read as 0 where stoi would throw on an empty string.
    // More than 25 frames is over a second of video at the default rate.
    EXPECT_GT(std::stoi("0" + Probe(video)["nb_read_frames"]), 25);
}
