// The frame the plots and histograms share: a title, two axes with ticks at nice numbers,
// the numbers and the axis labels, around a rectangle to draw in.
#pragma once

#include <QRectF>
#include <QString>

#include <vector>

class QPainter;

namespace OsLine {

// Tick values at a step of 1, 2 or 5 times a power of ten that put at most maxTicks ticks
// (at least 2) within lo..hi, lowest first. A span of nothing gives lo alone.
std::vector<double> NiceTicks(double lo, double hi, int maxTicks);
// The range lo..hi widened to the nice step's multiples around it (a span of nothing is
// widened by one either way), for an axis whose ends fall on ticks.
void NiceRange(double& lo, double& hi, int maxTicks);
// A number as the ticks and the read-out show it: at most 4 significant digits, whole
// numbers in full below a million.
QString TickText(double v);

struct TAxes {
    QString Title, XLabel, YLabel;
    double XLow = 0.0, XHigh = 1.0, YLow = 0.0, YHigh = 1.0;

    // The drawing rectangle inside a widget of this size, room left for the frame.
    static QRectF Area(const QRectF& bounds);
    // Paints the white background, the title, the axes, ticks, numbers and labels.
    void Draw(QPainter& painter, const QRectF& bounds) const;
    // Widget coordinates of a value.
    double XAt(const QRectF& area, double x) const;
    double YAt(const QRectF& area, double y) const;
};

} // namespace OsLine
