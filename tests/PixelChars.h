// Pictures of worlds as characters, one a pixel, so that a test can compare a picture with one
// drawn by hand: . ground, # outside the garden, Y a grown flitter, R a young one, G food, B a
// food item's rim, g food among flitters coloured by a value, o half young and half grown, L M
// H the colour map's low end, middle and high end, ? any other colour.
#pragma once

#include "ColourMap.h"
#include "Frame.h"
#include "Palette.h"

#include <string>
#include <vector>

inline char PixelChar(Render::TPixel p)
{
    namespace P = Render::Palette;
    const auto& map = Render::ColourMap();
    p |= 0xff000000u; // as opaque, whatever the reader made of the alpha
    return p == P::Ground ? '.'
        : p == P::Outside ? '#'
        : p == P::Flitter ? 'Y'
        : p == P::YoungFlitter ? 'R'
        : p == P::Food ? 'G'
        : p == P::FoodRim ? 'B'
        : p == P::PlainFood ? 'g'
        : p == Render::Rgb(255, 127, 0) ? 'o' // the mean entry 128 of 255, young and grown
        : p == map[0] ? 'L'
        : p == map[128] ? 'M'
        : p == map[255] ? 'H'
                        : '?';
}

// A picture of width x height pixels, pixel(x, y) each, a character a pixel.
template <typename Pixel> std::vector<std::string> PixelRows(int width, int height, Pixel pixel)
{
    std::vector<std::string> rows;
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x)
            row += PixelChar(pixel(x, y));
        rows.push_back(row);
    }
    return rows;
}

inline std::vector<std::string> PixelRows(const Render::TFrame& frame)
{
    return PixelRows(
        frame.FrameWidth(), frame.FrameHeight(), [&frame](int x, int y) { return frame.At(x, y); });
}
