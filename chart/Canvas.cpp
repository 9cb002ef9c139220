#include "Canvas.h"

#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace OsLine {

void TCanvas::Changed()
{
    // One repaint request per frame, however many figures are drawn before it.
    if (!Owner.RepaintPending) {
        Owner.RepaintPending = true;
        Owner.update();
    }
}

namespace {

    // Direct access to a 32-bit bitmap's pixels, taken once per drawing operation.
    struct TPixels {
        explicit TPixels(QImage& image)
            : Width(image.width()), Height(image.height()),
              Stride(image.bytesPerLine() / qsizetype(sizeof(QRgb))),
              Bits(image.isNull() ? nullptr : reinterpret_cast<QRgb*>(image.bits()))
        {
        }
        bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < Width && y < Height; }
        QRgb* Row(int y) const { return Bits + qsizetype(y) * Stride; }
        void Plot(int x, int y, QRgb color) const
        {
            if (Inside(x, y))
                Row(y)[x] = color;
        }

        int Width;
        int Height;
        qsizetype Stride;
        QRgb* Bits;
    };

} // namespace

void TCanvas::FillRect(int left, int top, int right, int bottom)
{
    const TPixels pixels(Owner.Image);
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, pixels.Width);
    bottom = std::min(bottom, pixels.Height);
    for (int y = top; y < bottom && left < right; ++y)
        std::fill(pixels.Row(y) + left, pixels.Row(y) + right, Brush);
    Changed();
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2)
{
    const std::int64_t w = std::int64_t { x2 } - x1;
    const std::int64_t h = std::int64_t { y2 } - y1;
    if (w <= 0 || h <= 0)
        return;
    // Pixel (i, j) of the rectangle is inside when its centre lies in the ellipse, in
    // integers: ((2i + 1 - w) / w)^2 + ((2j + 1 - h) / h)^2 <= 1.
    const auto inside = [&](std::int64_t i, std::int64_t j) {
        if (i < 0 || j < 0 || i >= w || j >= h)
            return false;
        const std::int64_t dx = 2 * i + 1 - w;
        const std::int64_t dy = 2 * j + 1 - h;
        return dx * dx * h * h + dy * dy * w * w <= w * w * h * h;
    };
    const TPixels pixels(Owner.Image);
    // Only the rows and columns on the bitmap are visited.
    const std::int64_t iFrom = std::max<std::int64_t>(0, -std::int64_t { x1 });
    const std::int64_t iTo = std::min<std::int64_t>(w, std::int64_t { pixels.Width } - x1);
    const std::int64_t jFrom = std::max<std::int64_t>(0, -std::int64_t { y1 });
    const std::int64_t jTo = std::min<std::int64_t>(h, std::int64_t { pixels.Height } - y1);
    for (std::int64_t j = jFrom; j < jTo; ++j) {
        for (std::int64_t i = iFrom; i < iTo; ++i) {
            if (!inside(i, j))
                continue;
            const bool rim
                = !inside(i - 1, j) || !inside(i + 1, j) || !inside(i, j - 1) || !inside(i, j + 1);
            pixels.Row(int(y1 + j))[x1 + i] = rim ? Pen : Brush;
        }
    }
    Changed();
}

void TCanvas::MoveTo(int x, int y)
{
    PenX = x;
    PenY = y;
}

void TCanvas::LineTo(int x, int y)
{
    const TPixels pixels(Owner.Image);
    if (x == PenX) {
        // Vertical, as the charts draw: the column's rows between, the end row left out.
        const int from = y < PenY ? y + 1 : PenY;
        const int to = y < PenY ? PenY : y - 1;
        if (x >= 0 && x < pixels.Width)
            for (int row = std::max(from, 0); row <= std::min(to, pixels.Height - 1); ++row)
                pixels.Row(row)[x] = Pen;
    } else {
        // Bresenham from the current position, stopping one pixel short of the end.
        const int dx = std::abs(x - PenX);
        const int dy = -std::abs(y - PenY);
        const int sx = PenX < x ? 1 : -1;
        const int sy = PenY < y ? 1 : -1;
        int err = dx + dy;
        int px = PenX;
        int py = PenY;
        while (px != x || py != y) {
            pixels.Plot(px, py, Pen);
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                px += sx;
            }
            if (e2 <= dx) {
                err += dx;
                py += sy;
            }
        }
    }
    PenX = x;
    PenY = y;
    Changed();
}

TImage::TImage(QWidget* parent) : QWidget(parent) { }

TCanvas& TImage::Canvas()
{
    if (Image.isNull() && width() > 0 && height() > 0) {
        Image = QImage(size(), QImage::Format_RGB32);
        Image.fill(Qt::black);
    }
    return FCanvas;
}

void TImage::SetAutoSize(bool on)
{
    AutoSize = on;
    if (AutoSize && !Image.isNull())
        resize(Image.size());
}

void TImage::SetPicture(const QPixmap& picture)
{
    const QImage image = picture.toImage();
    Image = image.convertToFormat(
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (AutoSize && !Image.isNull())
        resize(Image.size());
    update();
}

void TImage::paintEvent(QPaintEvent*)
{
    RepaintPending = false;
    if (Image.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, Image);
}

} // namespace OsLine
