// The runner's pictures of its runs: each run's garden recorded as a video through ffmpeg
// (--video) or written as PNG frames (--frames), a frame at the run's start step and after
// every --video-every-th step, drawn as Media::DrawPicture draws them.
#pragma once

#include "Colouring.h"
#include "RunWatch.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Sim {

struct TPictureOptions {
    std::string Video; // --video: the file of each run ("{run}" for its number), or empty
    std::string Frames; // --frames: the folder of each run's frames, or empty
    std::uint64_t Every = 1;
    int Width = 640;
    int Height = 400;
    int Rate = 25; // the video's frames a second
    Render::TColourBy Colour = Render::TColourBy::Kind;
    // The ffmpeg program found for --video, before any run starts.
    std::string Ffmpeg;

    bool Any() const { return !Video.empty() || !Frames.empty(); }
};

// Frame n (from 1) of a run of that many frames in its folder: "frame-000001.png", the
// number written with as many digits as the largest one needs, at least six, so that the
// names sort in the frames' order.
std::string FrameName(std::uint64_t n, std::uint64_t frames);

// Refuses, before any step runs, pictures that cannot be made: --video without ffmpeg on
// PATH (whose file is then kept in pictures), or a first run's video file or frames folder
// that cannot be written (a missing or unwritable folder, a folder where the video goes, a
// file where the frames go). Throws TUsageError.
void CheckPictureTargets(TPictureOptions& pictures, std::uint64_t firstRun);

// What records each run's pictures, for runs of `steps` steps.
std::shared_ptr<const Engine::TWatchMaker> PictureWatch(
    const TPictureOptions& pictures, std::uint64_t steps);

} // namespace Sim
