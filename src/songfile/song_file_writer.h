#pragma once

#include "driver/run.h"

namespace smpsforge {

// Asks volumes and transpositions and writes the SMPS song file.
void writeSongFile(Run& run);

}  // namespace smpsforge
