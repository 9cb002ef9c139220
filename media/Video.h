// Videos of frames, recorded through the ffmpeg program: H.264 in an MP4 file or VP9 in a WebM
// file, chosen by the file's extension.
//
// ffmpeg is started without a shell, its own process group (a Ctrl-C at the terminal reaches
// only the caller, which then finishes the video), and reads raw RGB frames on its stdin. MP4
// files are written fragmented, a keyframe and a fragment every second of video, so a
// recording cut short (a full disk, ffmpeg killed, the caller killed) still plays up to its
// last whole fragment. The video goes to a temporary file beside the target and is renamed
// into place by Finish; a failure keeps what was written under the target's name, or removes
// it, as the settings say. Writing to an ffmpeg that has ended never raises SIGPIPE.
#pragma once

#include "Frame.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Media {

enum class TVideoFormat { Mp4, WebM };

// The format a file's extension asks for, ".mp4" or ".webm" in any case; none for another.
std::optional<TVideoFormat> VideoFormatOf(const std::string& path);

constexpr int MaxFrameRate = 240;

struct TVideoSettings {
    // The frames' size: even (the colour planes of H.264 and VP9 are half the size), 2 to
    // MaxPictureSide.
    int Width = 640;
    int Height = 400;
    int FrameRate = 25; // frames a second, 1 to MaxFrameRate
    // Where ffmpeg or the disk fails: true puts what was written under the target's name (a
    // recording one watched, kept as far as it goes), false removes it.
    bool KeepPartial = false;
};

// The even size at or below width x height (at least 2 x 2), for a view of any size.
int EvenSide(int side);

// ffmpeg's file on PATH; throws TMediaError saying that recording a video needs the ffmpeg
// program where there is none.
std::string FindFfmpeg();

// Throws TMediaError, saying what is wrong, for a file whose extension names no format or
// settings outside the bounds above. Neither ffmpeg nor the file is looked at.
void CheckVideo(const std::string& path, const TVideoSettings& settings);

// Used from one thread at a time.
class TVideo {
public:
    // Checks the path and settings (CheckVideo), makes the temporary file beside path (a
    // folder that is missing or takes no file is refused here, before any frame) and starts
    // ffmpeg, the program at the file given. Throws TMediaError.
    TVideo(std::string path, const TVideoSettings& settings, const std::string& ffmpeg);
    // Finishes the video as Finish does, quietly, unless Finish was called.
    ~TVideo();
    TVideo(const TVideo&) = delete;
    TVideo& operator=(const TVideo&) = delete;

    // Hands ffmpeg one frame of the settings' size; it waits while ffmpeg is further behind
    // than its pipe holds (about a megabyte), so a caller that must not wait long gives it
    // frames no faster than ffmpeg encodes them. Throws TMediaError for a frame of another
    // size, and where ffmpeg has ended or failed (its exit status and last message); the
    // video is then broken off, and Finish tidies up and says the same.
    void Add(const Render::TFrame& frame);
    // Closes ffmpeg's stdin, waits for it to finish the file and puts the file in place.
    // Throws TMediaError where ffmpeg failed or the file cannot be put in place; what was
    // written is then kept or removed as the settings say. Called once; later calls do nothing.
    void Finish();

    std::uint64_t Frames() const { return Added; }
    const std::string& Path() const { return Target; }
    // ffmpeg's process, while it runs (for tests that stop it).
    int ProcessId() const { return Child; }

private:
    struct TFile;
    [[noreturn]] void Fail(const std::string& why);
    std::string Wait(); // empty, or why ffmpeg failed
    void Close();

    std::string Target;
    TVideoSettings Settings;
    std::unique_ptr<TFile> File;
    int Child = -1;
    int Input = -1; // the pipe to ffmpeg's stdin
    int Errors = -1; // ffmpeg's stderr, kept in memory
    std::uint64_t Added = 0;
    bool Finished = false;
    std::string Broken; // why the video was broken off, once it was
    std::vector<std::uint8_t> Rgb;
};

} // namespace Media
