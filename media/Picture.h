// A picture of a world: the garden, or a region of it, drawn by the renderer into a frame of a
// given size. It is the garden alone, without a legend: the runner's video frames and PNG
// frames, Python's World.image and the window's recordings are all made by DrawPicture, so the
// same world at the same size and colouring gives the same pixels everywhere. A legend belongs
// to a still picture and is drawn beside it by whoever shows one (Render::MakeLegend says what
// it holds).
#pragma once

#include "Colouring.h"
#include "Flitters.h"
#include "Frame.h"
#include "Renderer.h"
#include "View.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace Media {

// The largest side a picture may have, in pixels: the largest garden at one pixel per cell.
constexpr int MaxPictureSide = 10000;

// A part of the garden in cells: the rectangle [X, X + Width) x [Y, Y + Height), which may
// reach beyond the garden (that part shows Render::Palette::Outside).
struct TRegion {
    double X = 0.0;
    double Y = 0.0;
    double Width = 1.0; // above 0
    double Height = 1.0; // above 0
    friend bool operator==(const TRegion&, const TRegion&) = default;
};

struct TPicture {
    int Width = 0; // pixels, 1 to MaxPictureSide
    int Height = 0;
    Render::TColouring Colouring;
    // The part of the garden shown, as large as fits and centred; none: the whole garden.
    std::optional<TRegion> Region;
    friend bool operator==(const TPicture&, const TPicture&) = default;
};

struct TSize {
    int Width = 0;
    int Height = 0;
    friend bool operator==(const TSize&, const TSize&) = default;
};

// The size of a picture of the world's garden (or of the region) where width, height or both
// are not given: one pixel per cell when neither is, else the side not given follows the
// other's scale, rounded to the nearest pixel and at least 1. A side beyond MaxPictureSide
// shrinks both, keeping the shape. Throws TMediaError for a side given outside 1 to
// MaxPictureSide or a region without width or height.
TSize PictureSize(const Flitters::TWorld& world, std::optional<int> width,
    std::optional<int> height, const std::optional<TRegion>& region = std::nullopt);

// Throws TMediaError, saying what is wrong, unless the picture's sides lie in 1 to
// MaxPictureSide and its region (if any) has a finite place and a positive, finite size.
void CheckPicture(const TPicture& picture);

// The view that shows the picture's garden or region in its frame.
Render::TView PictureView(const Flitters::TWorld& world, const TPicture& picture);

// Draws the world into frame, resized to the picture's size, with the colouring's own scale
// (Render::ScaleFor). The renderer keeps only scratch space: one renderer may draw frame after
// frame. Throws TMediaError for a picture CheckPicture refuses.
void DrawPicture(Render::TRenderer& renderer, const Flitters::TWorld& world,
    const TPicture& picture, Render::TFrame& frame);
// The same into a new frame, with a renderer of its own.
Render::TFrame DrawPicture(const Flitters::TWorld& world, const TPicture& picture);

// The frame's pixels as 8-bit RGB, row after row from the top, three bytes a pixel with no
// padding: what a PNG file, ffmpeg's rgb24 and a height x width x 3 array hold. rgb is resized.
void RgbBytes(const Render::TFrame& frame, std::vector<std::uint8_t>& rgb);
std::vector<std::uint8_t> RgbBytes(const Render::TFrame& frame);

} // namespace Media
