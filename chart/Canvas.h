// The drawing layer shared by the garden and the charts: an image control that keeps a
// bitmap of its own size and shows it on every repaint, and the few canvas operations the
// program draws with.
#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <cstdint>

namespace OsLine {

// Whether pixel (i, j) of a w x h rectangle belongs to the disc Ellipse draws in it: its
// centre lies in the ellipse, in integers ((2i + 1 - w) / w)^2 + ((2j + 1 - h) / h)^2 <= 1.
inline bool InsideEllipse(std::int64_t w, std::int64_t h, std::int64_t i, std::int64_t j)
{
    if (i < 0 || j < 0 || i >= w || j >= h)
        return false;
    const std::int64_t dx = 2 * i + 1 - w;
    const std::int64_t dy = 2 * j + 1 - h;
    return dx * dx * h * h + dy * dy * w * w <= w * w * h * h;
}

class TImage;

// Pen and brush colours, rectangle fill, filled ellipse and line on one bitmap. Right and
// bottom edges of rectangles and the end point of a line are excluded; pixels outside the
// bitmap are skipped. Coordinates are logical pixels; on a screen with a device pixel ratio
// above 1 every figure is drawn at the screen's own resolution.
class TCanvas {
public:
    QColor PenColor() const { return QColor::fromRgb(Pen); }
    void SetPenColor(const QColor& color) { Pen = color.rgb(); }
    void SetBrushColor(const QColor& color) { Brush = color.rgb(); }

    // Fills [left, right) x [top, bottom) with the brush colour.
    void FillRect(int left, int top, int right, int bottom);
    // A disc filling the rectangle [x1, x2) x [y1, y2): a rim one logical pixel wide in the
    // pen colour around an inside in the brush colour.
    void Ellipse(int x1, int y1, int x2, int y2);
    void MoveTo(int x, int y);
    // The bitmap's device pixels, for a picture worked out elsewhere; the control repaints.
    QImage& Pixels();
    // From the current position to (x, y) in the pen colour, (x, y) itself left out; the
    // current position becomes (x, y).
    void LineTo(int x, int y);

private:
    friend class TImage;
    explicit TCanvas(TImage& owner) : Owner(owner) { }
    void Changed();

    TImage& Owner;
    QRgb Pen = qRgb(0, 0, 0);
    QRgb Brush = qRgb(255, 255, 255);
    int PenX = 0;
    int PenY = 0;
};

// A control that owns a bitmap and paints it at its top-left corner whenever it needs
// repainting; what was drawn stays until drawn over. Without a bitmap it paints nothing.
class TImage : public QWidget {
    Q_OBJECT
    // Resize the control to its picture whenever one is set.
    Q_PROPERTY(bool AutoSize READ GetAutoSize WRITE SetAutoSize)
    Q_PROPERTY(QPixmap Picture READ GetPicture WRITE SetPicture)

public:
    explicit TImage(QWidget* parent = nullptr);

    // The canvas of the bitmap; a control without one, or whose drawn bitmap was made for
    // another device pixel ratio than its screen's, gets a black bitmap of its own size at
    // its screen's ratio (a picture keeps its own pixels).
    TCanvas& Canvas();
    const TCanvas& Canvas() const { return FCanvas; }
    // In device pixels: its size is the control's times its devicePixelRatio().
    const QImage& Bitmap() const { return Image; }
    int Width() const { return width(); }
    int Height() const { return height(); }

    bool GetAutoSize() const { return AutoSize; }
    void SetAutoSize(bool on);
    QPixmap GetPicture() const { return QPixmap::fromImage(Image); }
    void SetPicture(const QPixmap& picture);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend class TCanvas;
    QImage Image;
    TCanvas FCanvas { *this };
    bool AutoSize = false;
    bool FromPicture = false;
    bool RepaintPending = false;
};

} // namespace OsLine
