/*
 * Counts values into equal bins and paints the counts as bars. Setting values bins them at once
 * and keeps just the counts and the outer edges; each repaint works out the axes from these, draws
 * the frame and then the bars over it.
 */
#include "Histogram.h"

#include "Axes.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace OsLine {

std::vector<std::size_t> Bin(
    const std::vector<double>& values, std::size_t bins, double& low, double& high)
{
    // Reversed infinities let the first finite value set both edges; if there is none, low stays
    // above high and the result is empty.
    low = std::numeric_limits<double>::infinity();
    high = -low;
    for (double v : values)
        if (std::isfinite(v)) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    if (low > high) {
        low = 0.0;
        high = 1.0;
        return {};
    }
    if (low == high) {
        low -= 0.5;
        high += 0.5;
        return { std::size_t(std::count_if(
            values.begin(), values.end(), [](double v) { return std::isfinite(v); })) };
    }
    std::vector<std::size_t> counts(std::max<std::size_t>(1, bins), 0);
    const double width = (high - low) / double(counts.size());
    // The highest value can divide out to one past the last bin and is moved back: over 0 to 10 in
    // 5 bins of width 2, 10 gives 5 and lands in bin 4.
    for (double v : values)
        if (std::isfinite(v))
            ++counts[std::min(counts.size() - 1, std::size_t((v - low) / width))];
    return counts;
}

THistogram::THistogram(QWidget* parent) : QWidget(parent)
{
    // Painting covers the whole widget, as the axes start with a white fill, so Qt need not clear
    // it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void THistogram::SetTitle(const QString& title)
{
    FTitle = title;
    update();
}

void THistogram::SetValues(const std::vector<double>& values)
{
    FCounts = Bin(values, DefaultBins, FLow, FHigh);
    update();
}

void THistogram::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    double top = 0;
    for (std::size_t c : FCounts)
        top = std::max(top, double(c));
    double lo = 0.0;
    double hi = std::max(1.0, top);
    NiceRange(lo, hi, 5);
    lo = 0.0;
    // The x axis out to nice numbers either side of the bins, so its ends are labelled.
    double left = FLow, right = FHigh;
    NiceRange(left, right, 5);
    const TAxes axes { FTitle, FXLabel, QStringLiteral("flitters"), left, right, lo, hi };
    axes.Draw(painter, QRectF(rect()));
    const QRectF area = TAxes::Area(QRectF(rect()));
    if (FCounts.empty())
        return;
    const double width = (FHigh - FLow) / double(FCounts.size());
    painter.setPen(QColor(20, 60, 120));
    painter.setBrush(QColor(70, 130, 200));
    for (std::size_t i = 0; i < FCounts.size(); ++i) {
        if (!FCounts[i])
            continue;
        // Bars stand on the bins' own edges, not on the widened ends of the axis.
        const double x0 = axes.XAt(area, FLow + width * double(i));
        const double x1 = axes.XAt(area, FLow + width * double(i + 1));
        const double y = axes.YAt(area, double(FCounts[i]));
        painter.drawRect(QRectF(QPointF(x0, y), QPointF(x1, area.bottom())));
    }
}

} // namespace OsLine
