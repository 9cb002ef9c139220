/*
 * Places one trait of a flitter on a colour scale from 0 to 1. FlitterValue reads the trait,
 * ScaleFor chooses the range to hold it against, and TScale::Position turns the two into a
 * position. Ranges are either fixed per trait or measured afresh from the world passed in, so
 * nothing is remembered between calls.
 */
#include "Colouring.h"

#include <algorithm>
#include <cmath>

namespace Render {

double GenerationIn(const Flitters::TWorld& world, std::size_t slot)
{
    // Individuals is read only while it matches Population slot for slot; otherwise the generation
    // counts as 0.
    return slot < world.Individuals.size() && world.Individuals.size() == world.Population.size()
        ? double(world.Individuals[slot].Generation)
        : 0.0;
}

std::string_view ColourByName(TColourBy by)
{
    switch (by) {
    case TColourBy::Kind:
        return "Kind";
    case TColourBy::Health:
        return "Health";
    case TColourBy::Age:
        return "Age";
    case TColourBy::Strength:
        return "Strength";
    case TColourBy::FoodPull:
        return "Food pull";
    case TColourBy::CentrePull:
        return "Centre pull";
    case TColourBy::Generation:
        return "Generation";
    }
    return "";
}

double FlitterValue(const Flitters::TWorld& world, std::size_t slot, TColourBy by)
{
    // The slot is not checked here, so it must be below Population.size().
    const Flitters::TFlitter& f = world.Population[slot];
    switch (by) {
    case TColourBy::Kind:
        return 0.0;
    case TColourBy::Health:
        return f.Health;
    case TColourBy::Age:
        return f.Age;
    case TColourBy::Strength:
        return f.Strength;
    case TColourBy::FoodPull:
        return f.FoodPull;
    case TColourBy::CentrePull:
        return f.CentrePull;
    case TColourBy::Generation:
        return GenerationIn(world, slot);
    }
    return 0.0;
}

double TScale::Position(double v) const
{
    if (std::isnan(v))
        return 0.0;
    // A range without width, as when all flitters share one value, gives the middle instead of
    // dividing by zero.
    if (!(High > Low))
        return 0.5;
    if (v <= Low)
        return 0.0;
    if (v >= High)
        return 1.0;
    // Halved first: the difference of two traits near the largest double would overflow.
    return (v * 0.5 - Low * 0.5) / (High * 0.5 - Low * 0.5);
}

TScale FixedScale(TColourBy by)
{
    switch (by) {
    case TColourBy::Health:
        return { -25.0, 150.0 };
    case TColourBy::Age:
        return { 0.0, 150.0 };
    case TColourBy::Kind:
    case TColourBy::Strength:
    case TColourBy::FoodPull:
    case TColourBy::CentrePull:
    case TColourBy::Generation:
        break;
    }
    // Values beyond these bounds are held at the ends by Position.
    return { 0.0, 1.0 };
}

TScale WorldScale(const Flitters::TWorld& world, TColourBy by)
{
    // An empty population has no slot 0 to start the range from.
    if (!ByValue(by) || world.Population.empty())
        return FixedScale(by);
    double low = FlitterValue(world, 0, by);
    double high = low;
    for (std::size_t i = 0; i < world.Population.size(); ++i) {
        const double v = FlitterValue(world, i, by);
        low = std::min(low, v);
        high = std::max(high, v);
    }
    return { low, high };
}

TScale ScaleFor(const Flitters::TWorld& world, const TColouring& colouring)
{
    if (colouring.Adapt)
        return WorldScale(world, colouring.By);
    // Generations start at 0 and have no fixed top, so the highest present is used: with 8,
    // generation 2 sits at 0.25. The floor of 1 keeps a world still at generation 0 at the low
    // end, not the middle.
    if (colouring.By == TColourBy::Generation)
        return { 0.0, std::max(1.0, WorldScale(world, colouring.By).High) };
    return FixedScale(colouring.By);
}

} // namespace Render
