#include "Colouring.h"

#include <cmath>

namespace Render {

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
    }
    return "";
}

double FlitterValue(const Flitters::TFlitter& f, TColourBy by)
{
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
    }
    return 0.0;
}

double TScale::Position(double v) const
{
    if (std::isnan(v))
        return 0.0;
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
        break;
    }
    return { 0.0, 1.0 };
}

TScale WorldScale(const Flitters::TWorld& world, TColourBy by)
{
    if (!ByValue(by) || world.Population.empty())
        return FixedScale(by);
    double low = FlitterValue(world.Population.front(), by);
    double high = low;
    for (const Flitters::TFlitter& f : world.Population) {
        const double v = FlitterValue(f, by);
        low = std::min(low, v);
        high = std::max(high, v);
    }
    return { low, high };
}

TScale ScaleFor(const Flitters::TWorld& world, const TColouring& colouring)
{
    return colouring.Adapt ? WorldScale(world, colouring.By) : FixedScale(colouring.By);
}

} // namespace Render
