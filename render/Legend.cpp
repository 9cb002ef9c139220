#include "Legend.h"

#include <cmath>
#include <cstdio>

namespace Render {

std::string LegendNumber(double v)
{
    if (v == 0.0)
        v = 0.0; // drops the sign of -0
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", v);
    return text;
}

namespace {

    // The round step (1, 2, 2.5 or 5 times a power of ten) that puts about four steps in
    // the width; 0 when the width is not a finite positive number.
    double RoundStep(double width)
    {
        if (!(width > 0.0) || !std::isfinite(width))
            return 0.0;
        const double raw = width / 4.0;
        const double power = std::pow(10.0, std::floor(std::log10(raw)));
        for (const double m : { 1.0, 2.0, 2.5, 5.0 })
            if (m * power >= raw)
                return m * power;
        return 10.0 * power;
    }

} // namespace

TLegend MakeLegend(const TColouring& colouring, const TScale& scale)
{
    TLegend legend;
    legend.Title = std::string(ColourByName(colouring.By));
    legend.Scale = scale;
    if (!ByValue(colouring.By)) {
        legend.Swatches = { { Palette::YoungFlitter, "Flitter aged 5 or less" },
            { Palette::Flitter, "Flitter" }, { Palette::Food, "Food" } };
        return legend;
    }
    legend.Bar = true;
    legend.Swatches = { { Palette::PlainFood, "Food" } };
    const auto tick = [&](double v) {
        legend.Ticks.push_back({ v, scale.Position(v), LegendNumber(v) });
    };
    if (!(scale.High > scale.Low)) {
        tick(scale.Low);
        return legend;
    }
    tick(scale.Low);
    double step = RoundStep(scale.High - scale.Low);
    // Generations are whole numbers: no tick between them, and 2.5 steps become 5.
    if (colouring.By == TColourBy::Generation && step > 0.0 && step != std::floor(step))
        step = step < 1.0 ? 1.0 : 2.0 * step;
    if (step > 0.0) {
        // Round numbers strictly inside, none nearer an end than 0.4 of a step, so no two
        // labels crowd each other.
        const double margin = step * 0.4;
        // A step too fine for the numbers' precision could repeat a value: a few at most.
        const double first = std::ceil(scale.Low / step);
        for (int n = 0; n < 16; ++n) {
            const double v = (first + n) * step;
            if (v > scale.High - margin)
                break;
            if (v >= scale.Low + margin)
                tick(v);
        }
    }
    tick(scale.High);
    return legend;
}

} // namespace Render
