// The world a run starts from when --load names one.
#pragma once

#include "Options.h"

namespace Sim {

// Reads the world of --load, if any, into the run configuration: the garden, the parameters
// the command line does not give, and whether to re-seed. Throws TUsageError with one line
// naming the file and what is wrong with it.
void LoadStartWorld(TOptions& options);

} // namespace Sim
