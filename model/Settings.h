// What a world's settings may be and what they are unless told otherwise. The runner's options
// and help, the Python bindings, the window's sliders and the engine's check of a run all read
// these, so a range is changed here alone.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Flitters {

// A closed range of whole numbers, both ends included.
struct TRange {
    std::int32_t Low = 0;
    std::int32_t High = 0;

    constexpr bool Holds(std::int64_t v) const { return v >= Low && v <= High; }
};

// Health a meal brings.
inline constexpr TRange FoodGainRange { 0, 50 };
// Health a contest moves (Win Prize), and the Lost Prize setting.
inline constexpr TRange PrizeRange { -25, 25 };
// Each side of the garden, in cells.
inline constexpr TRange SideRange { 1, 10000 };
// The flitters, and the food items, of a world.
inline constexpr TRange CountRange { 1, 1000000 };

// A default world: the desktop program's, whose garden image and sliders start with these.
inline constexpr std::size_t DefaultFlitterCount = 20;
inline constexpr std::size_t DefaultFoodCount = 30;
inline constexpr std::int32_t DefaultWidth = 305;
inline constexpr std::int32_t DefaultHeight = 193;
inline constexpr std::int32_t DefaultFoodGain = 0;
inline constexpr std::int32_t DefaultWinPrize = 10;
inline constexpr std::int32_t DefaultLostPrize = -10;

} // namespace Flitters
