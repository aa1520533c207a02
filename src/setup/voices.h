#pragma once

#include "stage/run.h"

namespace smpsforge {

// Picks the song's FM voices from a voice library and maps instruments to them.
void chooseVoices(Run& run);

}  // namespace smpsforge
