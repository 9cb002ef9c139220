// The desktop program's command line: aflitters [--seed N] [--interval MS] [WORLD].
#pragma once

#include "Main.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace AFlitters {

// The timer period's range and default, in milliseconds.
inline constexpr int MinInterval = 10;
inline constexpr int MaxInterval = 10000;
inline constexpr int DefaultInterval = TfrmMain::DefaultInterval;

struct TCommandLine {
    enum TAction { StartWindow, ShowHelp, ShowVersion, Refuse } Action = StartWindow;
    std::optional<std::uint32_t> Seed; // none: taken from the clock
    int Interval = DefaultInterval;
    QString World; // a saved world to open, or empty
    QString Message; // for Refuse: one line saying what is wrong
    // For Refuse: the only fault is options of the windowing toolkit's own (-platform,
    // -style), which it takes out of the arguments once it starts.
    bool OnlyUnknownOptions = false;
};

// Reads the arguments, the program's name first.
TCommandLine ParseCommandLine(const QStringList& arguments);
// What --help and --version print.
QString HelpText();
QString VersionText();

} // namespace AFlitters
