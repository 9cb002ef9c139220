// The colours a picture of a world is made of, as 32-bit pixels 0xffRRGGBB (the layout of a
// QImage in Format_RGB32, so a widget can show a frame without converting it).
#pragma once

#include <cstdint>

namespace Render {

using TPixel = std::uint32_t;

constexpr TPixel Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return 0xff000000u | (TPixel { r } << 16) | (TPixel { g } << 8) | TPixel { b };
}
constexpr std::uint8_t RedOf(TPixel p)
{
    return std::uint8_t(p >> 16);
}
constexpr std::uint8_t GreenOf(TPixel p)
{
    return std::uint8_t(p >> 8);
}
constexpr std::uint8_t BlueOf(TPixel p)
{
    return std::uint8_t(p);
}

namespace Palette {

    // The main window's garden: black ground, flitters yellow with a young one's inside red,
    // food green inside a blue rim.
    constexpr TPixel Ground = Rgb(0, 0, 0);
    constexpr TPixel Flitter = Rgb(255, 255, 0);
    constexpr TPixel YoungFlitter = Rgb(255, 0, 0);
    constexpr TPixel FlitterRim = Rgb(255, 255, 0);
    constexpr TPixel Food = Rgb(0, 128, 0);
    constexpr TPixel FoodRim = Rgb(0, 0, 255);
    // Food when flitters are coloured by a value: a grey that no colour of the map comes near
    // in lightness and hue at once.
    constexpr TPixel PlainFood = Rgb(128, 128, 128);
    // Beyond the garden's edges.
    constexpr TPixel Outside = Rgb(48, 48, 48);

    // A flitter of this age or younger is drawn young.
    constexpr std::int32_t YoungAge = 5;

} // namespace Palette

} // namespace Render
