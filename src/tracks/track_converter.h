#pragma once

#include "driver/run.h"

namespace smpsforge {

// Converts every XM channel into its track files and removes an earlier song file.
void convertTracks(Run& run);

}  // namespace smpsforge
