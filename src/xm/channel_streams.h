#pragma once

#include "core/run.h"
#include "xm/kept_pattern_cells.h"

namespace smpsforge {

// Asks the loop question and lays every XM channel out as one stream in song
// order, from the kept cells where the unpacking kept them, and frees them.
void buildChannelStreams(Run& run, KeptPatternCells& kept);

}  // namespace smpsforge
