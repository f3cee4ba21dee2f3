#pragma once

#include "cli/cli_options.h"
#include "cli/cli_output.h"
#include "services/hands/still_hands.h"

#include <QList>
#include <QString>

// The hands found in one still image.
struct ImageHands {
    QString image;
    int width = 0;
    int height = 0;
    QList<StillHand> hands;
};

namespace cli {

// kitewave-cli hands: the hand-landmark detector and the posture classifier
// on still images. Yields the exit status.
int runHands(const CliOptions& options, CliOutput& out);

} // namespace cli
