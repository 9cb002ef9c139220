// The runner's command line: its options, read into a run configuration and the settings of
// the program around it.
#pragma once

#include "Pictures.h"
#include "RunConfig.h"
#include "UsageError.h"

#include <optional>
#include <string>

namespace Sim {

struct TOptions {
    Engine::TRunConfig Run; // its Seed only when SeedGiven
    bool SeedGiven = false; // without --seed the seed is taken from the clock
    bool Quiet = false;
    bool Help = false;
    bool Version = false;
    std::optional<unsigned> Jobs; // none: the available cores
    std::optional<std::string> Output; // none: stdout
    std::optional<std::string> Metadata; // --metadata: where the run's record goes
    // --load: the saved world to start from, read by LoadStartWorld; which parameters the
    // command line gives instead of the world's.
    std::optional<std::string> Load;
    TPictureOptions Pictures; // --video, --frames and their settings
    bool FoodGainGiven = false, WinPrizeGiven = false, LostPrizeGiven = false;
    bool MutationGiven = false, HealthLossGiven = false, OffspringHealthGiven = false,
         FoodAmountGiven = false, ContestGiven = false;
};

// Parses the arguments after the program name; throws TUsageError on bad input.
TOptions ParseOptions(int argc, const char* const* argv);

} // namespace Sim
