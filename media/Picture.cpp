/*
 * Settles a picture's size, finds the view that fits the garden or region into it, and has the
 * renderer draw that view into a frame. PictureSize is a separate step that fills in missing sides
 * beforehand; DrawPicture takes a complete TPicture and checks it before touching the frame.
 * RgbBytes then unpacks a drawn frame into plain bytes.
 */
#include "Picture.h"

#include "MediaError.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Media {

namespace {

    bool SideFits(int side)
    {
        return side >= 1 && side <= MaxPictureSide;
    }

    std::string SideError(const char* which, int side)
    {
        return std::string("the picture's ") + which + " must be 1 to "
            + std::to_string(MaxPictureSide) + " pixels, not " + std::to_string(side);
    }

    void CheckRegion(const TRegion& r)
    {
        if (!std::isfinite(r.X) || !std::isfinite(r.Y) || !std::isfinite(r.Width)
            || !std::isfinite(r.Height) || !(r.Width > 0.0) || !(r.Height > 0.0))
            throw TMediaError("the picture's region must have a finite place and a width and "
                              "height above 0");
    }

    // The region's or the garden's width and height in cells.
    std::pair<double, double> Shown(
        const Flitters::TWorld& world, const std::optional<TRegion>& region)
    {
        if (region)
            return { region->Width, region->Height };
        // At least 1 each way, because PictureSize divides by these numbers.
        return { double(std::max(1, world.FieldWidth)), double(std::max(1, world.FieldHeight)) };
    }

    int Rounded(double pixels)
    {
        // Clamped before the conversion, since a double too large for int has no defined result;
        // 0.1 pixels rounds to 0 and becomes 1.
        return int(std::clamp(std::round(pixels), 1.0, 1e9));
    }

} // namespace

TSize PictureSize(const Flitters::TWorld& world, std::optional<int> width,
    std::optional<int> height, const std::optional<TRegion>& region)
{
    if (width && !SideFits(*width))
        throw TMediaError(SideError("width", *width));
    if (height && !SideFits(*height))
        throw TMediaError(SideError("height", *height));
    if (region)
        CheckRegion(*region);
    // Two given sides are taken as they are, even if their shape differs from what is shown.
    if (width && height)
        return { *width, *height };
    const auto [cellsWide, cellsHigh] = Shown(world, region);
    // Part cells count as whole pixels: a region 12.5 cells wide gets 13.
    double w = std::ceil(cellsWide);
    double h = std::ceil(cellsHigh);
    if (width) {
        w = *width;
        h = *width * cellsHigh / cellsWide;
    } else if (height) {
        h = *height;
        w = *height * cellsWide / cellsHigh;
    }
    // A given side shrinks too: width 10000 for a garden of 100 x 400 cells makes the height
    // 40000, so the result is 2500 x 10000.
    const double largest = std::max(w, h);
    if (largest > MaxPictureSide) {
        w = w * MaxPictureSide / largest;
        h = h * MaxPictureSide / largest;
    }
    return { std::min(Rounded(w), MaxPictureSide), std::min(Rounded(h), MaxPictureSide) };
}

void CheckPicture(const TPicture& picture)
{
    if (!SideFits(picture.Width))
        throw TMediaError(SideError("width", picture.Width));
    if (!SideFits(picture.Height))
        throw TMediaError(SideError("height", picture.Height));
    if (picture.Region)
        CheckRegion(*picture.Region);
}

Render::TView PictureView(const Flitters::TWorld& world, const TPicture& picture)
{
    if (!picture.Region)
        return Render::FitView(world.FieldWidth, world.FieldHeight, picture.Width, picture.Height);
    const TRegion& r = *picture.Region;
    const double w = std::max(1, picture.Width);
    const double h = std::max(1, picture.Height);
    Render::TView view;
    // The smaller ratio lets the whole region fit, and the origin, in cells, centres it. A region
    // at (10, 0) of 20 x 10 cells in 200 x 200 pixels gets scale 10 and origin (10, -5), which
    // leaves 5 cells above and below.
    view.Scale = std::min(w / r.Width, h / r.Height);
    view.OriginX = r.X + r.Width / 2.0 - w / (2.0 * view.Scale);
    view.OriginY = r.Y + r.Height / 2.0 - h / (2.0 * view.Scale);
    return view;
}

void DrawPicture(Render::TRenderer& renderer, const Flitters::TWorld& world,
    const TPicture& picture, Render::TFrame& frame)
{
    CheckPicture(picture);
    // A frame that already has the right size is kept, so drawing frame after frame does not
    // resize it.
    if (frame.FrameWidth() != picture.Width || frame.FrameHeight() != picture.Height)
        frame.Resize(picture.Width, picture.Height);
    renderer.Draw(world, PictureView(world, picture), picture.Colouring, frame.Ref());
}

Render::TFrame DrawPicture(const Flitters::TWorld& world, const TPicture& picture)
{
    Render::TRenderer renderer;
    Render::TFrame frame;
    DrawPicture(renderer, world, picture, frame);
    return frame;
}

void RgbBytes(const Render::TFrame& frame, std::vector<std::uint8_t>& rgb)
{
    const int width = frame.FrameWidth();
    const int height = frame.FrameHeight();
    // Exactly three bytes a pixel: in a frame 2 pixels wide, pixel (0, 1) starts at byte 6.
    rgb.resize(std::size_t(width) * std::size_t(height) * 3);
    std::uint8_t* out = rgb.data();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Render::TPixel p = frame.At(x, y);
            *out++ = Render::RedOf(p);
            *out++ = Render::GreenOf(p);
            *out++ = Render::BlueOf(p);
        }
}

std::vector<std::uint8_t> RgbBytes(const Render::TFrame& frame)
{
    std::vector<std::uint8_t> rgb;
    RgbBytes(frame, rgb);
    return rgb;
}

} // namespace Media
