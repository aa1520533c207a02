#pragma once

#include "stage/run.h"

namespace smpsforge {

// Builds the DAC sample, hi-hat and PSG voice maps.
void buildSoundMaps(Run& run);

}  // namespace smpsforge
