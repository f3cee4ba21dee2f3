#pragma once

#include "cli/cli_options.h"
#include "cli/cli_output.h"

namespace cli {

// kitewave-cli hands: the hand-landmark detector and the posture classifier
// on still images. Yields the exit status.
int runHands(const CliOptions& options, CliOutput& out);

} // namespace cli
