// Paints a colour bar legend: the title, the colour map's bar with the scale's numbers beside
// it (high at the top) and swatches for what the map does not show. The World View's legend
// and its exported pictures are painted by it, on the screen, into an image or into SVG.
#pragma once

#include "Legend.h"

#include <QColor>
#include <QRect>

class QPainter;

namespace LegendPainter {

// The least room the legend needs, in pixels.
constexpr int MinWidth = 150;
constexpr int MinHeight = 220;

// Paints the legend into area with the painter's font, text in ink on a background of paper.
void Paint(QPainter& painter, const QRect& area, const Render::TLegend& legend, const QColor& ink,
    const QColor& paper);

} // namespace LegendPainter
