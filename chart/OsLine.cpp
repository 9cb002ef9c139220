#include "OsLine.h"

#include <QEvent>

#include <algorithm>
#include <cmath>

namespace OsLine {

TOsLine::TOsLine(QWidget* parent) : TImage(parent) { }

void TOsLine::AddPoint(double Value)
{
    AddSample(Value);
    Redraw();
}

void TOsLine::AddSample(double Value)
{
    if (Value > FMaxY)
        Value = FMaxY;
    if (Value < FMinY)
        Value = FMinY;
    if (FCount < CountLimit)
        ++FCount;
    Newest = (Newest + HistorySize - 1) % HistorySize;
    FHistory[Newest] = Value;
}

void TOsLine::Clear()
{
    FCount = 0;
    FHistory.fill(0.0);
    Newest = 0;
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
    // The ring from its newest sample on, wrapping once.
    std::size_t at = Newest;
    for (int k = 0; k <= Width() - 3 && k < FCount - 2; ++k, at = at + 1 == HistorySize ? 0 : at + 1) {
        const double V = FHistory[at];
        // Halves go to the even neighbour in the default rounding mode.
        const int Top = int(std::nearbyint((FMaxY - V) * Height() / range));
        const int Column = Width() - 1 - k;
        canvas.MoveTo(Column, Height());
        canvas.LineTo(Column, Top);
    }
}

bool TOsLine::event(QEvent* event)
{
    if (event->type() == QEvent::ScreenChangeInternal && !Bitmap().isNull()
        && Bitmap().devicePixelRatio() != devicePixelRatioF())
        Redraw();
    return TImage::event(event);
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
