#pragma once

#include <cstdint>

#include "stage/run.h"

namespace smpsforge {

// What the maps' questions take, and what a map holds where none is given.
// DAC samples start at 81h. A byte of E0h or more on a track is read by the
// sound driver as a command, so a "sample" there would corrupt the rest of
// the DAC track: the highest sample accepted is DFh.
inline constexpr int dacNoteCount = 96;
inline constexpr int lowestDacSample = 0x81;
inline constexpr int highestDacSample = 0xDF;
inline constexpr std::uint8_t closedHiHat = 2;
inline constexpr std::uint8_t openHiHat = 1;
inline constexpr std::uint8_t defaultPsgVoice = 0;
inline constexpr int highestPsgVoice = 255;

// Builds the DAC sample, hi-hat and PSG voice maps.
void buildSoundMaps(Run& run);

}  // namespace smpsforge
