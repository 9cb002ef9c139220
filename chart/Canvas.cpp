#include "Canvas.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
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

    // Direct access to a 32-bit bitmap's pixels, taken once per drawing operation. Width and
    // Height are in device pixels; Device maps a logical coordinate to a device one.
    struct TPixels {
        explicit TPixels(QImage& image)
            : Width(image.width()), Height(image.height()),
              Stride(image.bytesPerLine() / qsizetype(sizeof(QRgb))),
              Bits(image.isNull() ? nullptr : reinterpret_cast<QRgb*>(image.bits())),
              Ratio(image.devicePixelRatio())
        {
        }
        std::int64_t Device(std::int64_t logical) const
        {
            return Ratio == 1.0 ? logical : std::llround(double(logical) * Ratio);
        }
        // Device pixels per logical pixel, whole, at least one.
        int Scale() const { return std::max(1, int(std::lround(Ratio))); }
        QRgb* Row(int y) const { return Bits + qsizetype(y) * Stride; }
        // Fills the device pixels [left, right) x [top, bottom), clipped to the bitmap.
        void Fill(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
            QRgb color) const
        {
            const int l = int(std::max<std::int64_t>(left, 0));
            const int t = int(std::max<std::int64_t>(top, 0));
            const int r = int(std::min<std::int64_t>(right, Width));
            const int b = int(std::min<std::int64_t>(bottom, Height));
            for (int y = t; y < b && l < r; ++y)
                std::fill(Row(y) + l, Row(y) + r, color);
        }
        // The device pixels of logical pixel (x, y).
        void Plot(int x, int y, QRgb color) const
        {
            Fill(Device(x), Device(y), Device(std::int64_t { x } + 1),
                Device(std::int64_t { y } + 1), color);
        }

        int Width;
        int Height;
        qsizetype Stride;
        QRgb* Bits;
        qreal Ratio;
    };

} // namespace

void TCanvas::FillRect(int left, int top, int right, int bottom)
{
    const TPixels pixels(Owner.Image);
    pixels.Fill(pixels.Device(left), pixels.Device(top), pixels.Device(right),
        pixels.Device(bottom), Brush);
    Changed();
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2)
{
    const TPixels pixels(Owner.Image);
    // The figure is worked out on the device pixels of its rectangle, the rim as thick as one
    // logical pixel.
    const std::int64_t left = pixels.Device(x1);
    const std::int64_t top = pixels.Device(y1);
    const std::int64_t w = pixels.Device(x2) - left;
    const std::int64_t h = pixels.Device(y2) - top;
    const int rimWidth = pixels.Scale();
    if (w <= 0 || h <= 0)
        return;
    const auto inside = [&](std::int64_t i, std::int64_t j) { return InsideEllipse(w, h, i, j); };
    // Only the rows and columns on the bitmap are visited.
    const std::int64_t iFrom = std::max<std::int64_t>(0, -left);
    const std::int64_t iTo = std::min<std::int64_t>(w, std::int64_t { pixels.Width } - left);
    const std::int64_t jFrom = std::max<std::int64_t>(0, -top);
    const std::int64_t jTo = std::min<std::int64_t>(h, std::int64_t { pixels.Height } - top);
    for (std::int64_t j = jFrom; j < jTo; ++j) {
        for (std::int64_t i = iFrom; i < iTo; ++i) {
            if (!inside(i, j))
                continue;
            // The disc is convex: a pixel rimWidth away inside means all between are too.
            const bool rim = !inside(i - rimWidth, j) || !inside(i + rimWidth, j)
                || !inside(i, j - rimWidth) || !inside(i, j + rimWidth);
            pixels.Row(int(top + j))[left + i] = rim ? Pen : Brush;
        }
    }
    Changed();
}

QImage& TCanvas::Pixels()
{
    Changed();
    return Owner.Image;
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
        if (from <= to)
            pixels.Fill(pixels.Device(x), pixels.Device(from),
                pixels.Device(std::int64_t { x } + 1), pixels.Device(std::int64_t { to } + 1), Pen);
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
    const qreal ratio = devicePixelRatioF();
    const bool stale = Image.isNull() || (!FromPicture && Image.devicePixelRatio() != ratio);
    if (stale && width() > 0 && height() > 0) {
        Image = QImage(int(std::lround(width() * ratio)), int(std::lround(height() * ratio)),
            QImage::Format_RGB32);
        Image.setDevicePixelRatio(ratio);
        Image.fill(Qt::black);
        FromPicture = false;
    }
    return FCanvas;
}

void TImage::SetAutoSize(bool on)
{
    AutoSize = on;
    if (AutoSize && !Image.isNull())
        resize(Image.deviceIndependentSize().toSize());
}

void TImage::SetPicture(const QPixmap& picture)
{
    const QImage image = picture.toImage();
    FromPicture = true;
    Image = image.convertToFormat(
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (AutoSize && !Image.isNull())
        resize(Image.deviceIndependentSize().toSize());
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
