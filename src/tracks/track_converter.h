#pragma once

#include "stage/run.h"

namespace smpsforge {

// Converts every XM channel into its track files.
void convertTracks(Run& run);

}  // namespace smpsforge
