// The program body: the application object, its names and help file, the two windows and
// the event loop.
#pragma once

namespace AFlitters {

inline constexpr char ApplicationTitle[] = "Quorvin ALife Flitters";
// The desktop entry the windows belong to.
inline constexpr char DesktopFileName[] = "aflitters";

// Names the application, its icon and its help file; needs the application object.
void SetUpApplication();

// Runs the program until the main window closes; the result is the exit status.
int Run(int& argc, char** argv);

} // namespace AFlitters
