#pragma once

#include "core/run.h"

namespace smpsforge {

// Asks the loop question and lays every XM channel out as one stream in song order.
void buildChannelStreams(Run& run);

}  // namespace smpsforge
