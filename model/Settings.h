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

// A closed range of reals, both ends included.
struct TRealRange {
    double Low = 0.0;
    double High = 0.0;

    constexpr bool Holds(double v) const { return v >= Low && v <= High; }
};

// The rules' knobs. A mutation above 1 could take a trait below zero; a health loss below 0
// would make ageing heal; a food item placed with nothing would be eaten up at once. Healths
// and amounts stay far from the 32-bit limits within a step.
inline constexpr TRealRange MutationRange { 0.0, 1.0 }; // scale of an offspring's variation
inline constexpr TRange HealthLossRange { 0, 1000000 }; // lost at each step of ageing
inline constexpr TRange OffspringHealthRange { 0, 1000000 }; // an offspring's health at birth
inline constexpr TRange FoodAmountRange { 1, 1000000 }; // what a food item is placed with
inline constexpr double DefaultMutation = 0.3;
inline constexpr std::int32_t DefaultHealthLoss = 2;
inline constexpr std::int32_t DefaultOffspringHealth = 100;
inline constexpr std::int32_t DefaultFoodAmount = 20;

// A default world: the desktop program's, whose garden image and sliders start with these.
inline constexpr std::size_t DefaultFlitterCount = 20;
inline constexpr std::size_t DefaultFoodCount = 30;
inline constexpr std::int32_t DefaultWidth = 305;
inline constexpr std::int32_t DefaultHeight = 193;
inline constexpr std::int32_t DefaultFoodGain = 0;
inline constexpr std::int32_t DefaultWinPrize = 10;
inline constexpr std::int32_t DefaultLostPrize = -10;

} // namespace Flitters
