// A picture's pixels: a frame that owns them, and a reference to pixels owned elsewhere (a
// widget's image) that the renderer draws into.
#pragma once

#include "Palette.h"

#include <cstddef>
#include <vector>

namespace Render {

struct TPixelsRef {
    TPixel* Bits = nullptr;
    int Width = 0;
    int Height = 0;
    std::ptrdiff_t Stride = 0; // pixels from one row's start to the next's

    TPixel* Row(int y) const { return Bits + std::ptrdiff_t(y) * Stride; }
};

class TFrame {
public:
    TFrame() = default;
    TFrame(int width, int height) { Resize(width, height); }

    // Sizes below 0 count as 0.
    void Resize(int width, int height)
    {
        Width = width > 0 ? width : 0;
        Height = height > 0 ? height : 0;
        Pixels.assign(std::size_t(Width) * std::size_t(Height), Palette::Ground);
    }
    int FrameWidth() const { return Width; }
    int FrameHeight() const { return Height; }
    TPixel At(int x, int y) const
    {
        return Pixels[std::size_t(y) * std::size_t(Width) + std::size_t(x)];
    }
    TPixelsRef Ref() { return { Pixels.data(), Width, Height, Width }; }

private:
    int Width = 0;
    int Height = 0;
    std::vector<TPixel> Pixels;
};

} // namespace Render
