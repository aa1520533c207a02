#pragma once

#include "stage/run.h"

namespace smpsforge {

// The highest song voice an instrument can be given.
inline constexpr int highestMappedVoice = 255;

// Picks the song's FM voices from a voice library and maps instruments to them.
void chooseVoices(Run& run);

}  // namespace smpsforge
