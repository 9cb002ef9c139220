/*
 * Turns series of points into a painted chart and a tooltip for the pointer. SetData stores the
 * points, repairs the x range and has FitY derive the y range; painting then reads these stored
 * fields, so the setters only save values and ask for a repaint. Mouse events keep the pointer's
 * column in HoverX, which paintEvent uses for the dashed marker, while HoverText maps the same
 * column back to an x value and looks up each series there. Both work from PlotArea, so marker and
 * read-out agree.
 */
#include "Plot.h"

#include "Axes.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <limits>

namespace OsLine {

namespace {

    // The point of a series nearest x, or none.
    const TPlotPoint* Nearest(const TPlotSeries& s, double x)
    {
        if (s.Points.empty())
            return nullptr;
        // Binary search for the first point at or right of x, which is why Points must ascend in
        // X. The two ends are dealt with first, so that std::prev below has a point to step back
        // to.
        const auto after = std::lower_bound(s.Points.begin(), s.Points.end(), x,
            [](const TPlotPoint& p, double v) { return p.X < v; });
        if (after == s.Points.begin())
            return &*after;
        if (after == s.Points.end())
            return &s.Points.back();
        const auto before = std::prev(after);
        // A tie goes to the left point: between points at 10 and 20, an x of 15 gives 10 and 16
        // gives 20.
        return (x - before->X <= after->X - x) ? &*before : &*after;
    }

} // namespace

TPlot::TPlot(QWidget* parent) : QWidget(parent)
{
    // Without tracking, Qt sends move events only while a button is held, and the read-out would
    // not follow a plain hover.
    setMouseTracking(true);
    // Qt no longer clears the widget before paintEvent, which therefore has to cover the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPlot::SetTitle(const QString& title)
{
    FTitle = title;
    update();
}

void TPlot::SetAxisLabels(const QString& x, const QString& y)
{
    FXLabel = x;
    FYLabel = y;
    update();
}

void TPlot::SetData(std::vector<TPlotSeries> series, double xLow, double xHigh)
{
    FSeries = std::move(series);
    FXLow = xLow;
    // An empty or reversed range becomes one unit wide, so 5 to 5 shows 5 to 6 and the x scale
    // never spans zero.
    FXHigh = xHigh > xLow ? xHigh : xLow + 1.0;
    FitY();
    update();
}

void TPlot::FitY()
{
    // The limits start crossed, so the first finite value replaces both, and limits still crossed
    // after the loop mean that no usable range was found.
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    for (const TPlotSeries& s : FSeries)
        for (const TPlotPoint& p : s.Points) {
            if (std::isnan(p.Y))
                continue;
            const double a = s.Band ? std::min(p.Low, p.Y) : p.Y;
            const double b = s.Band ? std::max(p.High, p.Y) : p.Y;
            if (std::isfinite(a))
                lo = std::min(lo, a);
            if (std::isfinite(b))
                hi = std::max(hi, b);
        }
    if (lo > hi) {
        lo = 0.0;
        hi = 1.0;
    }
    NiceRange(lo, hi, 6);
    FYLow = lo;
    FYHigh = hi;
}

QRectF TPlot::PlotArea() const
{
    return TAxes::Area(QRectF(rect()));
}

QString TPlot::HoverText(double x) const
{
    const QRectF area = PlotArea();
    if (x < area.left() || x > area.right())
        return {};
    // The inverse of the drawing's x scale: with the area starting at 50 and 200 wide, column 100
    // in a range of 0 to 1000 gives 250.
    const double at = FXLow + (x - area.left()) / area.width() * (FXHigh - FXLow);
    QStringList lines;
    double step = -1.0;
    for (const TPlotSeries& s : FSeries) {
        const TPlotPoint* p = Nearest(s, at);
        if (!p)
            continue;
        // The heading takes its step from the first series that has points; another series with
        // different X values may report a neighbouring step.
        if (step < 0)
            step = p->X;
        QString line = s.Name + QStringLiteral(": ") + TickText(p->Y);
        if (s.Band && !std::isnan(p->Y))
            line += QStringLiteral(" (%1 to %2)").arg(TickText(p->Low), TickText(p->High));
        lines << line;
    }
    if (lines.isEmpty())
        return {};
    return QStringLiteral("step %1\n").arg(TickText(std::round(step))) + lines.join('\n');
}

void TPlot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    TAxes axes { FTitle, FXLabel, FYLabel, FXLow, FXHigh, FYLow, FYHigh };
    axes.Draw(painter, QRectF(rect()));
    const QRectF area = PlotArea();
    painter.setClipRect(area);
    // A band is one pixel column a point: smoothing its edges would cost more than it shows.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const auto at = [&](double x, double y) { return QPointF(axes.XAt(area, x), axes.YAt(area, y)); };
    // Bands first, behind every line; a gap (NaN) ends a stretch of band or line.
    for (const TPlotSeries& s : FSeries) {
        if (!s.Band)
            continue;
        QColor fill = s.Colour;
        fill.setAlpha(60);
        std::size_t i = 0;
        while (i < s.Points.size()) {
            QPolygonF band;
            std::size_t j = i;
            for (; j < s.Points.size() && !std::isnan(s.Points[j].Y); ++j)
                band << at(s.Points[j].X, s.Points[j].High);
            // The highs went in left to right; the lows follow right to left, so the outline
            // closes without crossing itself. Testing k before decrementing lets the unsigned
            // index stop correctly even at i = 0.
            for (std::size_t k = j; k-- > i;)
                band << at(s.Points[k].X, s.Points[k].Low);
            // A stretch of one point gives only two corners, which enclose nothing.
            if (band.size() > 2) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(fill);
                painter.drawPolygon(band);
            }
            // Steps over the gap at j. For Y values 1, 2, NaN, 4 the stretches are indices 0 to 1
            // and then 3 alone.
            i = j + 1;
        }
    }
    for (const TPlotSeries& s : FSeries) {
        painter.setPen(QPen(s.Colour, 1));
        QPolygonF line;
        // Ends the current stretch. A lone point between gaps is drawn as a dot, since a polyline
        // needs two points to show.
        const auto flush = [&] {
            if (line.size() == 1)
                painter.drawPoint(line.front());
            else if (line.size() > 1)
                painter.drawPolyline(line);
            line.clear();
        };
        for (const TPlotPoint& p : s.Points) {
            if (std::isnan(p.Y))
                flush();
            else
                line << at(p.X, p.Y);
        }
        // The last stretch has no gap after it to end it.
        flush();
    }
    painter.setClipping(false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The legend, top left inside the plot: a line (and a band) per series.
    const QFontMetricsF metrics(font());
    double y = area.top() + 4;
    for (const TPlotSeries& s : FSeries) {
        const double h = metrics.height();
        QString text = s.Name;
        if (s.Band)
            text += QStringLiteral(", band: ") + s.BandName;
        const QRectF swatch(area.left() + 6, y + h / 2 - 4, 16, 8);
        QColor pale = s.Colour;
        pale.setAlpha(60);
        // The translucent backing keeps the text legible over the lines. Text starts 23 pixels
        // into it, so the extra 30 leaves 7 on the right.
        painter.fillRect(QRectF(area.left() + 4, y, metrics.horizontalAdvance(text) + 30, h),
            QColor(255, 255, 255, 200));
        if (s.Band)
            painter.fillRect(swatch, pale);
        painter.setPen(QPen(s.Colour, 2));
        painter.drawLine(QPointF(swatch.left(), swatch.center().y()),
            QPointF(swatch.right(), swatch.center().y()));
        painter.setPen(Qt::black);
        // drawText takes the baseline, hence the ascent added to the row's top.
        painter.drawText(QPointF(swatch.right() + 5, y + metrics.ascent()), text);
        y += h;
    }
    if (HoverX >= area.left() && HoverX <= area.right()) {
        painter.setPen(QPen(QColor(90, 90, 90), 1, Qt::DashLine));
        painter.drawLine(QPointF(HoverX, area.top()), QPointF(HoverX, area.bottom()));
    }
}

void TPlot::mouseMoveEvent(QMouseEvent* event)
{
    HoverX = event->position().x();
    const QString text = HoverText(HoverX);
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPosition().toPoint(), text, this);
    update();
}

void TPlot::leaveEvent(QEvent*)
{
    // A negative column lies left of the widget, so the repaint leaves out the marker.
    HoverX = -1.0;
    update();
}

} // namespace OsLine
