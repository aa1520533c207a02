#pragma once

#include "songfile/song_header.h"
#include "stage/run.h"

namespace smpsforge {

// What the volume and transposition questions take.
inline constexpr int lowestVolume = 0;
inline constexpr int highestVolume = 255;
inline constexpr int lowestTransposition = -127;
inline constexpr int highestTransposition = 128;

// The last stage of a conversion: asks the volume and transposition of every
// FM and PSG channel, writes the SMPS song file named OutputName (header,
// tracks FM, PSG, DAC, then the voices, each pointer filled in as soon as its
// piece is written) and shows the completion line in yellow.
void writeSongFile(Run& run);
// The same with other timing bytes in the header (the tracker route's).
void writeSongFile(Run& run, SongHeader::Tempo tempo);

}  // namespace smpsforge
