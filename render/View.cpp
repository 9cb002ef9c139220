/*
 * Turns garden, picture and cell sizes into views and picture points into cells; nothing is kept
 * between calls.
 */
#include "View.h"

#include <algorithm>
#include <cmath>

namespace Render {

TView FitView(std::int32_t fieldWidth, std::int32_t fieldHeight, int width, int height)
{
    // Sizes below 1 count as 1, which keeps the scale finite and above 0.
    const double fw = std::max(1, fieldWidth);
    const double fh = std::max(1, fieldHeight);
    const double w = std::max(1, width);
    const double h = std::max(1, height);
    TView view;
    view.Scale = std::min(w / fw, h / fh);
    // A 100 x 100 garden in 200 x 100 pixels gets scale 1 and OriginX 50 - 100 = -50.
    view.OriginX = fw / 2.0 - w / (2.0 * view.Scale);
    view.OriginY = fh / 2.0 - h / (2.0 * view.Scale);
    return view;
}

TView ZoomedAt(const TView& view, double scale, double px, double py)
{
    TView zoomed;
    zoomed.Scale = scale;
    zoomed.OriginX = view.GardenX(px) - px / scale;
    zoomed.OriginY = view.GardenY(py) - py / scale;
    return zoomed;
}

TView CentredOn(const TView& view, double gx, double gy, int width, int height)
{
    TView centred = view;
    centred.OriginX = gx - width / (2.0 * view.Scale);
    centred.OriginY = gy - height / (2.0 * view.Scale);
    return centred;
}

std::optional<Flitters::TCell> CellAt(
    const TView& view, double px, double py, std::int32_t fieldWidth, std::int32_t fieldHeight)
{
    // Floor takes -0.5 to -1, outside the garden; the cast alone would make it cell 0.
    const double gx = std::floor(view.GardenX(px));
    const double gy = std::floor(view.GardenY(py));
    // Written as a negation so that NaN, which fails every comparison, also gives no cell.
    if (!(gx >= 0.0 && gy >= 0.0 && gx < fieldWidth && gy < fieldHeight))
        return std::nullopt;
    return Flitters::TCell { std::int32_t(gx), std::int32_t(gy) };
}

} // namespace Render
