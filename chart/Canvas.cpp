#include "Canvas.h"

#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace OsLine {

void TCanvas::Changed()
{
    Owner.update();
}

void TCanvas::Plot(int x, int y, QRgb color)
{
    QImage& image = Owner.Image;
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return;
    reinterpret_cast<QRgb*>(image.scanLine(y))[x] = color;
}

void TCanvas::FillRect(int left, int top, int right, int bottom)
{
    QImage& image = Owner.Image;
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, image.width());
    bottom = std::min(bottom, image.height());
    for (int y = top; y < bottom; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::fill(row + left, row + std::max(left, right), Brush);
    }
    Changed();
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2)
{
    const std::int64_t w = x2 - x1;
    const std::int64_t h = y2 - y1;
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
    for (std::int64_t j = 0; j < h; ++j) {
        for (std::int64_t i = 0; i < w; ++i) {
            if (!inside(i, j))
                continue;
            const bool rim
                = !inside(i - 1, j) || !inside(i + 1, j) || !inside(i, j - 1) || !inside(i, j + 1);
            Plot(x1 + int(i), y1 + int(j), rim ? Pen : Brush);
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
    // Bresenham from the current position, stopping one pixel short of the end.
    const int dx = std::abs(x - PenX);
    const int dy = -std::abs(y - PenY);
    const int sx = PenX < x ? 1 : -1;
    const int sy = PenY < y ? 1 : -1;
    int err = dx + dy;
    int px = PenX;
    int py = PenY;
    while (px != x || py != y) {
        Plot(px, py, Pen);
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
    if (Image.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, Image);
}

} // namespace OsLine
