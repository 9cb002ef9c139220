/*
 * Turns a value range into round tick positions and paints a chart's frame around them. One step
 * calculation serves both the tick list and the widened range. Drawing starts by filling the whole
 * background, so a caller paints its data afterwards, placed by the same area and coordinate
 * methods to match the grid.
 */
#include "Axes.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace OsLine {

namespace {

    constexpr double LeftRoom = 72, RightRoom = 12, TopRoom = 22, BottomRoom = 36;

    // Picks the smallest of 1, 2, 5 or 10 times a power of ten that covers span in maxTicks - 1
    // steps; span must be positive for the logarithm. A span of 100 with 5 ticks gives raw 25 and
    // power 10, so the step is 50.
    double NiceStep(double span, int maxTicks)
    {
        const double raw = span / double(std::max(1, maxTicks - 1));
        const double power = std::pow(10.0, std::floor(std::log10(raw)));
        for (double m : { 1.0, 2.0, 5.0, 10.0 })
            if (m * power >= raw)
                return m * power;
        return 10.0 * power;
    }

} // namespace

std::vector<double> NiceTicks(double lo, double hi, int maxTicks)
{
    // Written as a negation so that not-a-number limits also end here.
    if (!(hi > lo) || !std::isfinite(hi - lo))
        return { lo };
    maxTicks = std::max(2, maxTicks);
    double step = NiceStep(hi - lo, maxTicks);
    std::vector<double> ticks;
    for (;;) {
        ticks.clear();
        // Ticks are multiples of the step, not a running sum, so rounding errors do not build up;
        // the tolerance keeps a last tick that rounding puts just past hi. Negative zero, which
        // ceil gives for -0.4, becomes plain zero.
        for (double k = std::ceil(lo / step); k * step <= hi + step * 1e-9; ++k)
            ticks.push_back(k * step == 0.0 ? 0.0 : k * step);
        if (int(ticks.size()) <= maxTicks)
            return ticks;
        // Asks for one and a half steps, which rounds up to the next nice step: 2 asks for 3 and
        // gets 5.
        step = NiceStep(step * 1.5 * double(maxTicks - 1), maxTicks);
    }
}

void NiceRange(double& lo, double& hi, int maxTicks)
{
    if (!std::isfinite(lo) || !std::isfinite(hi)) {
        lo = 0.0;
        hi = 1.0;
        return;
    }
    if (!(hi > lo)) {
        lo -= 1.0;
        hi += 1.0;
    }
    const double step = NiceStep(hi - lo, std::max(2, maxTicks));
    lo = std::floor(lo / step) * step;
    hi = std::ceil(hi / step) * step;
}

QString TickText(double v)
{
    if (std::isnan(v))
        return QStringLiteral("\u2013");
    if (v == std::round(v) && std::fabs(v) < 1e6)
        return QString::number(v, 'f', 0);
    return QString::number(v, 'g', 4);
}

QRectF TAxes::Area(const QRectF& bounds)
{
    return bounds.adjusted(LeftRoom, TopRoom, -RightRoom, -BottomRoom);
}

double TAxes::XAt(const QRectF& area, double x) const
{
    const double span = XHigh > XLow ? XHigh - XLow : 1.0;
    return area.left() + (x - XLow) / span * area.width();
}

double TAxes::YAt(const QRectF& area, double y) const
{
    const double span = YHigh > YLow ? YHigh - YLow : 1.0;
    // Widget y grows downwards, so the scaled value is subtracted from the bottom.
    return area.bottom() - (y - YLow) / span * area.height();
}

void TAxes::Draw(QPainter& painter, const QRectF& bounds) const
{
    painter.fillRect(bounds, Qt::white);
    const QRectF area = Area(bounds);
    const QFontMetricsF metrics(painter.font());
    painter.setPen(Qt::black);
    painter.drawText(QRectF(bounds.left(), bounds.top() + 2, bounds.width(), TopRoom - 4),
        Qt::AlignHCenter | Qt::AlignVCenter, Title);
    painter.setPen(QColor(225, 225, 225));
    // Allows one tick per 70 pixels across and per 28 down, but at least 2: an area of 216 x 142
    // allows 3 and 5.
    const auto xTicks = NiceTicks(XLow, XHigh, std::max(2, int(area.width() / 70)));
    const auto yTicks = NiceTicks(YLow, YHigh, std::max(2, int(area.height() / 28)));
    for (double t : xTicks)
        painter.drawLine(QPointF(XAt(area, t), area.top()), QPointF(XAt(area, t), area.bottom()));
    for (double t : yTicks)
        painter.drawLine(QPointF(area.left(), YAt(area, t)), QPointF(area.right(), YAt(area, t)));
    painter.setPen(Qt::black);
    painter.drawRect(area);
    const double h = metrics.height();
    for (double t : xTicks) {
        const double x = XAt(area, t);
        painter.drawLine(QPointF(x, area.bottom()), QPointF(x, area.bottom() + 3));
        // Centred under its tick, but moved in where it would pass the chart's edge, so the
        // first and last numbers show whole.
        const QString text = TickText(t);
        const double w = metrics.horizontalAdvance(text) + 2;
        const double left = std::clamp(x - w / 2, bounds.left(), bounds.right() - w);
        painter.drawText(QRectF(left, area.bottom() + 3, w, h), Qt::AlignHCenter, text);
    }
    for (double t : yTicks) {
        const double y = YAt(area, t);
        painter.drawLine(QPointF(area.left() - 3, y), QPointF(area.left(), y));
        painter.drawText(QRectF(area.left() - LeftRoom + 16, y - h / 2, LeftRoom - 21, h),
            Qt::AlignRight | Qt::AlignVCenter, TickText(t));
    }
    painter.drawText(QRectF(area.left(), area.bottom() + 3 + h, area.width(), h),
        Qt::AlignHCenter, XLabel);
    painter.save();
    // The origin moves to the area's mid-height before the turn, so the label, in a rectangle as
    // long as the area is high, is centred there and reads upwards.
    painter.translate(bounds.left() + 2, area.center().y());
    painter.rotate(-90);
    painter.drawText(QRectF(-area.height() / 2, 0, area.height(), h), Qt::AlignHCenter, YLabel);
    painter.restore();
}

} // namespace OsLine
