/*
 * Measures each label's text in that label's own font and enlarges the label where needed, at any
 * depth below the parent.
 */
#include "AutoSize.h"

#include <QLabel>

#include <algorithm>

namespace OsLine {

QFont LayoutFont()
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(10);
    return font;
}

void AutoSizeLabels(QWidget* parent)
{
    for (QLabel* label : parent->findChildren<QLabel*>()) {
        if (label->text().isEmpty())
            continue;
        const QFontMetrics metrics = label->fontMetrics();
        // Margin and frame take room on both sides, and one spare pixel is added: margin 2 and
        // frame 1 give 7.
        const int extra = 2 * (label->margin() + label->frameWidth()) + 1;
        const int width = metrics.horizontalAdvance(label->text()) + extra;
        const int height = metrics.height();
        label->resize(std::max(label->width(), width), std::max(label->height(), height));
    }
}

} // namespace OsLine
