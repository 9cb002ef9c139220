// Labels that grow to their text, as the platform's font may be wider than the one the
// layout was measured in.
#pragma once

class QWidget;

namespace OsLine {

// Widens (never narrows) every label inside parent to its one-line text, and makes it at
// least one line high; the top-left corner stays.
void AutoSizeLabels(QWidget* parent);

} // namespace OsLine
