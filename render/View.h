// Which part of the garden a picture shows and how large: the garden point at the picture's
// top-left corner and the pixels one cell spans. Garden points are in cells, (0, 0) the
// garden's top-left corner; cell (x, y) covers [x, x + 1) x [y, y + 1).
#pragma once

#include "Flitters.h"

#include <optional>

namespace Render {

struct TView {
    double OriginX = 0.0;
    double OriginY = 0.0;
    double Scale = 1.0; // pixels per cell, above 0

    // The garden point at pixel position (px, py) of the picture (pixel (i, j) covers
    // [i, i + 1) x [j, j + 1), so its centre is (i + 0.5, j + 0.5)).
    double GardenX(double px) const { return OriginX + px / Scale; }
    double GardenY(double py) const { return OriginY + py / Scale; }
    // The picture position of garden point (gx, gy).
    double PictureX(double gx) const { return (gx - OriginX) * Scale; }
    double PictureY(double gy) const { return (gy - OriginY) * Scale; }

    friend bool operator==(const TView&, const TView&) = default;
};

// The whole garden of fieldWidth x fieldHeight cells in a picture of width x height pixels,
// as large as fits and centred.
TView FitView(std::int32_t fieldWidth, std::int32_t fieldHeight, int width, int height);
// The view at another scale that keeps the garden point under picture position (px, py).
TView ZoomedAt(const TView& view, double scale, double px, double py);
// The view at the same scale whose picture of width x height pixels has garden point (gx, gy)
// at its centre.
TView CentredOn(const TView& view, double gx, double gy, int width, int height);
// The garden's cell under picture position (px, py), if it lies in a garden of that size.
std::optional<Flitters::TCell> CellAt(
    const TView& view, double px, double py, std::int32_t fieldWidth, std::int32_t fieldHeight);

} // namespace Render
