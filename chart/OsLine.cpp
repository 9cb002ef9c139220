#include "OsLine.h"

#include <algorithm>
#include <cmath>

namespace OsLine {

TOsLine::TOsLine(QWidget* parent) : TImage(parent) { }

void TOsLine::AddPoint(double Value)
{
    if (Value > FMaxY)
        Value = FMaxY;
    if (Value < FMinY)
        Value = FMinY;
    if (FCount < CountLimit)
        ++FCount;
    std::copy_backward(FHistory.begin(), FHistory.end() - 1, FHistory.end());
    FHistory[0] = Value;
    Redraw();
}

void TOsLine::Clear()
{
    FCount = 0;
    FHistory.fill(0.0);
    Redraw();
}

void TOsLine::Redraw()
{
    TCanvas& canvas = Canvas();
    canvas.SetBrushColor(Qt::black);
    canvas.FillRect(0, 0, Width(), Height());
    // A chart without a range has no scale to draw bars on.
    if (FMaxY <= FMinY)
        return;
    const double range = double(FMaxY) - double(FMinY);
    for (int k = 0; k <= Width() - 3 && k < FCount - 2; ++k) {
        const double V = FHistory[std::size_t(k)];
        // Halves go to the even neighbour in the default rounding mode.
        const int Top = int(std::nearbyint((FMaxY - V) * Height() / range));
        const int Column = Width() - 1 - k;
        canvas.MoveTo(Column, Height());
        canvas.LineTo(Column, Top);
    }
}

QColor TOsLine::GetLineColor() const
{
    return Canvas().PenColor();
}

void TOsLine::SetLineColor(const QColor& color)
{
    TCanvas& canvas = Canvas();
    canvas.SetPenColor(color);
    canvas.SetBrushColor(Qt::black);
    canvas.FillRect(0, 0, Width(), Height());
}

} // namespace OsLine
