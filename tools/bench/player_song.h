#pragma once

#include "smps_writer/smps_song.h"

namespace smpsforge::bench {

// Rows of the busy song: six frames a row at 60 Hz, three minutes.
inline constexpr int playerSongRows = 1800;

// A busy song of three minutes: five FM tracks and two PSG tracks with a
// note every row, the noise on every row, a drum every two. It stops at its
// end, or, when `loops`, every track jumps back to its start there, so that
// each pass of the loop is the three minutes again.
smps_writer::Bytes busySong(bool loops);

}  // namespace smpsforge::bench
