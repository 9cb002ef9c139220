// The program body: the application object, its names and help file, the two windows and
// the event loop.
#pragma once

class QTextStream;
class TfrmMain;

namespace AFlitters {

inline constexpr char ApplicationTitle[] = "Quorvin ALife Flitters";
// The desktop entry the windows belong to.
inline constexpr char DesktopFileName[] = "aflitters";

// Names the application, its icon and its help file; needs the application object.
void SetUpApplication();

struct TCommandLine;

// Brings the command line to a new window: the seed, the Normal speed's period and the world
// to open (refused with a message over the window, which is best shown by then). A seed taken
// from the clock is printed on err as "seed: N" unless a world was opened, which goes on with
// its own saved random source.
void Apply(const TCommandLine& line, TfrmMain& frm, QTextStream& err);

// Runs the program until the main window closes; the result is the exit status.
int Run(int& argc, char** argv);

} // namespace AFlitters
