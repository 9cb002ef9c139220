/*
 * Lays the legend out from the top down with a running y: title, bar with ticks where there is
 * one, then the swatches. Row heights follow the painter's font, which the caller sets beforehand.
 */
#include "LegendPainter.h"

#include "ColourMap.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace LegendPainter {

void Paint(QPainter& painter, const QRect& area, const Render::TLegend& legend, const QColor& ink,
    const QColor& paper)
{
    painter.save();
    painter.translate(area.topLeft());
    painter.fillRect(QRect(QPoint(0, 0), area.size()), paper);
    const QFontMetrics metrics(painter.font());
    const int line = metrics.height();
    int y = 4;
    painter.setPen(ink);
    painter.drawText(4, y + metrics.ascent(), QString::fromStdString(legend.Title));
    y += line + 4;
    if (legend.Bar) {
        const int barTop = y + line / 2;
        // The bar takes what the swatch rows and one spare line leave: for a line of 16, a height
        // of 220 and two swatches, 220 - 32 - 48 - 16 = 124.
        const int barHeight = std::max(
            40, area.height() - barTop - (line + 8) * int(legend.Swatches.size()) - line);
        const int barWidth = 18;
        const auto& map = Render::ColourMap();
        // One band a map entry where the bar has room for them, else one a pixel row.
        const int bands = std::min(barHeight, int(Render::ColourMapSize));
        for (int j = 0; j < bands; ++j) {
            // Each band ends where the next begins, so rounding leaves no gaps.
            const int top = barTop + j * barHeight / bands;
            const int bottom = barTop + (j + 1) * barHeight / bands;
            // The colour is taken at the band's middle: four bands give 0.875 down to 0.125.
            const double t = 1.0 - (j + 0.5) / bands;
            painter.fillRect(
                4, top, barWidth, bottom - top, QColor::fromRgb(map[Render::MapIndex(t)]));
        }
        for (const Render::TLegendTick& tick : legend.Ticks) {
            // Position 1 falls on the bar's first row and 0 on its last, hence barHeight - 1.
            const int at = barTop + int(std::lround((1.0 - tick.Position) * (barHeight - 1)));
            painter.drawLine(4 + barWidth, at, 8 + barWidth, at);
            painter.drawText(
                12 + barWidth, at + metrics.ascent() / 2, QString::fromStdString(tick.Text));
        }
        y = barTop + barHeight + line;
    }
    for (const Render::TLegendSwatch& swatch : legend.Swatches) {
        painter.fillRect(4, y, 14, 14, QColor::fromRgb(swatch.Colour));
        painter.drawRect(4, y, 14, 14);
        painter.drawText(24, y + 7 + metrics.ascent() / 2, QString::fromStdString(swatch.Text));
        y += line + 8;
    }
    painter.restore();
}

} // namespace LegendPainter
