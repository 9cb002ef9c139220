// The runner as a whole: options in, rows out, an exit status back.
#pragma once

#include <cstdio>

namespace Sim {

// Returns the exit status: 0; 1 when the output cannot be written; 2 for bad input; 128 + the
// signal number when stopped by SIGINT or SIGTERM.
int Main(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

} // namespace Sim
