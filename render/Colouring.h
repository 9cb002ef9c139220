// What the flitters of a picture are coloured by, and the scale that places a value on the
// colour map.
#pragma once

#include "Flitters.h"

#include <array>
#include <string_view>

namespace Render {

// Kind draws the main garden's colours; every other choice is a value of a flitter placed on
// the colour map: its health, age or a trait, or the generation of the individual in its slot.
enum class TColourBy { Kind, Health, Age, Strength, FoodPull, CentrePull, Generation };

constexpr std::array<TColourBy, 7> ColourByChoices { TColourBy::Kind, TColourBy::Health,
    TColourBy::Age, TColourBy::Strength, TColourBy::FoodPull, TColourBy::CentrePull,
    TColourBy::Generation };

// "Kind", "Health", "Age", "Strength", "Food pull", "Centre pull", "Generation".
std::string_view ColourByName(TColourBy by);
constexpr bool ByValue(TColourBy by)
{
    return by != TColourBy::Kind;
}

// The generation of the individual in a slot, 0 for a world whose slots are not numbered yet
// (its slots resized by hand since its set-up).
double GenerationIn(const Flitters::TWorld& world, std::size_t slot);
// The value the flitter in a slot is coloured by (0 for Kind).
double FlitterValue(const Flitters::TWorld& world, std::size_t slot, TColourBy by);

// Low to High spread over the map; values beyond are held at its ends.
struct TScale {
    double Low = 0.0;
    double High = 1.0;

    // The place of v on the map, 0 to 1: held at the ends, 0 for NaN, one half for a scale
    // with no width (every flitter alike). Safe for values and bounds of any size.
    double Position(double v) const;
    friend bool operator==(const TScale&, const TScale&) = default;
};

// The same scale for every world: a trait 0 to 1, health -25 to 150, age 0 to 150. Generations
// climb without bound, so theirs is 0 to 1 here and ScaleFor stretches it to the world's.
TScale FixedScale(TColourBy by);
// The lowest to the highest value among the world's flitters (the fixed scale for Kind or a
// world without flitters).
TScale WorldScale(const Flitters::TWorld& world, TColourBy by);

struct TColouring {
    TColourBy By = TColourBy::Kind;
    // The scale adapts to the world's own lowest and highest values, else it is fixed.
    bool Adapt = false;
    friend bool operator==(const TColouring&, const TColouring&) = default;
};

// The world's own scale when the colouring adapts, else the fixed one; by generation, not
// adapted, 0 to the highest generation among the world's flitters (at least 1), so that the
// founders of a world are always the map's low end.
TScale ScaleFor(const Flitters::TWorld& world, const TColouring& colouring);

} // namespace Render
