/*
 * Composes one picture, the garden at the left and the legend in a strip of fixed width beside it,
 * as a raster image or an SVG document. PaintPicture draws for both formats and PictureSize sizes
 * both, so they share one layout. Write turns down a bad name or a folder before it opens
 * anything, then draws into a QSaveFile; a failure on the way returns a message and leaves the
 * path as it was.
 */
#include "ImageExport.h"

#include "LegendPainter.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>

#include <algorithm>

namespace ImageExport {

namespace {

    const QColor Ink(0, 0, 0);
    const QColor Paper(255, 255, 255);

    void PaintPicture(
        QPainter& painter, const QImage& garden, const Render::TLegend& legend, const QFont& font)
    {
        const QSize size = PictureSize(garden.size());
        painter.fillRect(QRect(QPoint(0, 0), size), Paper);
        painter.drawImage(QPoint(0, 0), garden);
        // Paint measures its lines with the painter's font, so the font has to be set first.
        painter.setFont(font);
        LegendPainter::Paint(painter,
            QRect(garden.width(), 0, LegendPainter::MinWidth, size.height()), legend, Ink, Paper);
    }

    QString Refusal(const QString& path, const QString& why)
    {
        return QStringLiteral("Cannot export the image to %1: %2.")
            .arg(QDir::toNativeSeparators(path), why);
    }

} // namespace

std::optional<TFormat> FormatOf(const QString& path)
{
    // suffix() gives what follows the last dot, so "a.svg.PNG" counts as PNG, and a name without a
    // dot gives an empty text that matches neither.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("png"))
        return TFormat::Png;
    if (suffix == QLatin1String("svg"))
        return TFormat::Svg;
    return std::nullopt;
}

QSize PictureSize(const QSize& garden)
{
    // A garden of 400 x 100 gives 550 x 220: 150 more for the legend, and the legend's least
    // height because the garden is lower.
    return { garden.width() + LegendPainter::MinWidth,
        std::max(garden.height(), LegendPainter::MinHeight) };
}

QImage Compose(const QImage& garden, const Render::TLegend& legend, const QFont& font)
{
    QImage picture(PictureSize(garden.size()), QImage::Format_RGB32);
    // The image is null when its memory cannot be had; Write checks for that.
    if (picture.isNull())
        return picture;
    QPainter painter(&picture);
    PaintPicture(painter, garden, legend, font);
    return picture;
}

QString Write(
    const QString& path, const QImage& garden, const Render::TLegend& legend, const QFont& font)
{
    const std::optional<TFormat> format = FormatOf(path);
    if (!format)
        return Refusal(path, QStringLiteral("the name must end in .png or .svg"));
    if (QFileInfo(path).isDir())
        return Refusal(path, QStringLiteral("that is a folder"));
    // QSaveFile writes beside the file and renames into place only at commit.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Refusal(path, file.errorString());
    if (*format == TFormat::Png) {
        const QImage picture = Compose(garden, legend, font);
        if (picture.isNull()) {
            file.cancelWriting();
            return Refusal(path, QStringLiteral("not enough memory for the picture"));
        }
        if (!picture.save(&file, "PNG")) {
            // The reason is read before cancelWriting, which sets an error of its own.
            const QString why = file.error() != QFileDevice::NoError
                ? file.errorString()
                : QStringLiteral("the PNG image could not be made");
            file.cancelWriting();
            return Refusal(path, why);
        }
    } else {
        const QSize size = PictureSize(garden.size());
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setTitle(QStringLiteral("ALife Flitters"));
        svg.setDescription(QString::fromStdString(legend.Title));
        QPainter painter;
        if (!painter.begin(&svg)) {
            file.cancelWriting();
            return Refusal(path, QStringLiteral("the SVG picture could not be made"));
        }
        PaintPicture(painter, garden, legend, font);
        // The generator puts the document into the file when painting ends, so the file's error is
        // checked only afterwards.
        painter.end();
        if (file.error() != QFileDevice::NoError) {
            const QString why = file.errorString();
            file.cancelWriting();
            return Refusal(path, why);
        }
    }
    if (!file.commit())
        return Refusal(path, file.errorString());
    return {};
}

} // namespace ImageExport
