// Labels that grow to their text, as the platform's font may be wider than the one the
// layout was measured in.
#pragma once

#include <QFont>

class QWidget;

namespace OsLine {

// The font the layout's label widths hold: Liberation Sans (metric-compatible with Arial, in
// Debian's fonts-liberation) at 10 pixels, or the platform's sans serif where it is missing.
QFont LayoutFont();

// Widens (never narrows) every label inside parent to its one-line text, and makes it at
// least one line high; the top-left corner stays.
void AutoSizeLabels(QWidget* parent);

} // namespace OsLine
