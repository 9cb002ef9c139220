// TPlot: lines over an x axis (steps) with labelled axes, numbers at the ticks, a legend,
// optional bands (a low and a high value about each point) and a read-out of the values
// under the pointer. It draws what it is given and knows nothing of where the numbers come
// from.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <vector>

namespace OsLine {

struct TPlotPoint {
    double X = 0.0;
    double Y = 0.0; // not a number: a gap in the line
    double Low = 0.0; // the band about Y, where the series has one
    double High = 0.0;
};

struct TPlotSeries {
    QString Name;
    QColor Colour;
    std::vector<TPlotPoint> Points; // X ascending
    // Low to High drawn as a pale band behind the line, under this name in the legend.
    bool Band = false;
    QString BandName;
};

class TPlot : public QWidget {
    Q_OBJECT

public:
    explicit TPlot(QWidget* parent = nullptr);

    void SetTitle(const QString& title);
    QString Title() const { return FTitle; }
    void SetAxisLabels(const QString& x, const QString& y);
    QString XLabel() const { return FXLabel; }
    QString YLabel() const { return FYLabel; }
    // The series to draw and the x range to show (the whole of it, points or not).
    void SetData(std::vector<TPlotSeries> series, double xLow, double xHigh);
    const std::vector<TPlotSeries>& Series() const { return FSeries; }
    double XLow() const { return FXLow; }
    double XHigh() const { return FXHigh; }
    // The y range drawn: the series' lows and highs with a margin, at nice ticks.
    double YLow() const { return FYLow; }
    double YHigh() const { return FYHigh; }

    // The rectangle the lines are drawn in, in widget pixels.
    QRectF PlotArea() const;
    // What the read-out shows with the pointer at widget column x: the step there and each
    // series' value at its nearest point (with the band, where it has one); empty outside
    // the plot area or where nothing is drawn.
    QString HoverText(double x) const;

    QSize sizeHint() const override { return { 420, 220 }; }
    QSize minimumSizeHint() const override { return { 220, 140 }; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void FitY();

    QString FTitle, FXLabel, FYLabel;
    std::vector<TPlotSeries> FSeries;
    double FXLow = 0.0, FXHigh = 1.0, FYLow = 0.0, FYHigh = 1.0;
    double HoverX = -1.0; // widget column under the pointer, or < 0
};

} // namespace OsLine
