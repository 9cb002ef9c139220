// Pictures of what the World View shows, kept in a file: the garden with its legend to the
// right, as a PNG image or as SVG (the legend in vectors and text, the garden an image in it).
// A file is written under a temporary name beside its own and renamed into place once it is
// whole, so a failed export leaves nothing half-written under the name chosen.
#pragma once

#include "Legend.h"

#include <QImage>
#include <QString>

#include <optional>

class QFont;

namespace ImageExport {

enum class TFormat { Png, Svg };

// What is pictured: the drawing area as shown, or the whole garden at one pixel per cell.
enum class TExtent { View, Garden };

struct TChoice {
    QString Path;
    TExtent Extent = TExtent::View;
};

// The largest side of a picture of the whole garden, in pixels.
constexpr int MaxGardenSide = 10000;

// The format a file's suffix asks for, ".png" or ".svg" in any case; none for another.
std::optional<TFormat> FormatOf(const QString& path);

// The picture's size: the garden's width and the legend's beside it, the taller of the two.
QSize PictureSize(const QSize& garden);

// The garden, at the top-left corner, with the legend beside it, in the font given, on white.
QImage Compose(const QImage& garden, const Render::TLegend& legend, const QFont& font);

// Writes the picture to path in the format its suffix asks for. Returns an empty text, or the
// message saying why the file could not be written; a file already under path is then left
// as it was.
QString Write(
    const QString& path, const QImage& garden, const Render::TLegend& legend, const QFont& font);

} // namespace ImageExport
