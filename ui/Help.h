// Opening the help manual in the program's own help window, through a seam tests can replace.
#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

namespace Help {

// File name of the manual and the anchor of its contents section.
inline constexpr char HelpFileName[] = "Aflitters.html";
inline constexpr char ContentsAnchor[] = "contents";

// The manual's absolute path for an executable in applicationDir: the installed layout
// (and the build tree, which mirrors it) keeps it at a fixed place relative to the program.
QString HelpFileFor(const QString& applicationDir);

void SetHelpFile(const QString& path);
QString HelpFile();

// Starts a viewer for a URL without waiting for it; false when none could be started.
using TViewer = std::function<bool(const QUrl&)>;
// Replaces the viewer; an empty one restores the default, the program's own help window.
void SetViewer(TViewer viewer);

// Opens the help file at its contents: in the one help window of the program (made on the
// first call, a window of owner's, reused by every later one) unless a viewer was set. Where
// the file is missing or the viewer does not start, a message over owner names the path, and
// the result is false.
bool ShowContents(QWidget* owner);

} // namespace Help
