// What a colour bar legend shows for a colouring: its title, the scale's numbers at their
// places along the bar, and swatches for the colours that are not on the map.
#pragma once

#include "Colouring.h"
#include "Palette.h"

#include <string>
#include <vector>

namespace Render {

struct TLegendTick {
    double Value = 0.0;
    double Position = 0.0; // along the bar, 0 the map's low end, 1 its high end
    std::string Text;
    friend bool operator==(const TLegendTick&, const TLegendTick&) = default;
};

struct TLegendSwatch {
    TPixel Colour = 0;
    std::string Text;
    friend bool operator==(const TLegendSwatch&, const TLegendSwatch&) = default;
};

struct TLegend {
    std::string Title;
    // Whether the colour map's bar is shown (not for Kind).
    bool Bar = false;
    TScale Scale;
    // The bar's ends and round numbers between, low to high.
    std::vector<TLegendTick> Ticks;
    std::vector<TLegendSwatch> Swatches;
};

// The legend for a colouring whose scale is the one given (ScaleFor the world shown).
TLegend MakeLegend(const TColouring& colouring, const TScale& scale);

// A number as the legend writes it: at most four significant digits, no exponent for
// everyday sizes, "-0" never.
std::string LegendNumber(double v);

} // namespace Render
