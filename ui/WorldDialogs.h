// Choosing the file a world is opened from or saved to, through a seam tests can replace.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace WorldDialogs {

enum class TPurpose { Open, Save };

// Asks the user for a file over owner; an empty result means the user cancelled.
using TChooser = std::function<QString(QWidget* owner, TPurpose purpose)>;
// Replaces the chooser; an empty one restores the file dialogs.
void SetChooser(TChooser chooser);

QString Choose(QWidget* owner, TPurpose purpose);

} // namespace WorldDialogs
