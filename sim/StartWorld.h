// The world a run starts from when --load names one.
#pragma once

#include "Options.h"

#include <stdexcept>

namespace Sim {

// A load that failed for want of memory, not for bad input; the message is one line.
class TLoadFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A load ended by a stop signal.
struct TLoadStopped {
    int Signal;
};

// Reads the world of --load, if any, into the run configuration: the garden, the parameters
// the command line does not give, and whether to re-seed. Throws TUsageError with one line
// naming the file and what is wrong with it, TLoadFailed when memory runs out, and
// TLoadStopped when a stop signal comes during the load.
void LoadStartWorld(TOptions& options);

// Refuses, before any step runs, a --save target the save would refuse (a directory, no
// regular file, a link this user may not follow or write through, a missing or unwritable
// directory) and one file named by two of --output, --load, --save, --lineage, --metadata and
// --video (--load and --save may name one: a run that resumes and checkpoints into its file).
// Throws TUsageError.
void CheckWorldFiles(const TOptions& options);

} // namespace Sim
