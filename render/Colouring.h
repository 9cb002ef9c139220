// What the flitters of a picture are coloured by, and the scale that places a value on the
// colour map.
#pragma once

#include "Flitters.h"

#include <array>
#include <string_view>

namespace Render {

// Kind draws the main garden's colours; every other choice is a value of a flitter placed on
// the colour map. Values of an individual's history (its generation) join this list once
// flitters carry them: FlitterValue, FixedScale and ColourByName are the places to add to.
enum class TColourBy { Kind, Health, Age, Strength, FoodPull, CentrePull };

constexpr std::array<TColourBy, 6> ColourByChoices { TColourBy::Kind, TColourBy::Health,
    TColourBy::Age, TColourBy::Strength, TColourBy::FoodPull, TColourBy::CentrePull };

// "Kind", "Health", "Age", "Strength", "Food pull", "Centre pull".
std::string_view ColourByName(TColourBy by);
constexpr bool ByValue(TColourBy by)
{
    return by != TColourBy::Kind;
}

// The value a flitter is coloured by (0 for Kind).
double FlitterValue(const Flitters::TFlitter& f, TColourBy by);

// Low to High spread over the map; values beyond are held at its ends.
struct TScale {
    double Low = 0.0;
    double High = 1.0;

    // The place of v on the map, 0 to 1: held at the ends, 0 for NaN, one half for a scale
    // with no width (every flitter alike). Safe for values and bounds of any size.
    double Position(double v) const;
    friend bool operator==(const TScale&, const TScale&) = default;
};

// The same scale for every world: a trait 0 to 1, health -25 to 150, age 0 to 150.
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

TScale ScaleFor(const Flitters::TWorld& world, const TColouring& colouring);

} // namespace Render
