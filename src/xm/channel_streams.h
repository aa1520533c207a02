#pragma once

#include "stage/run.h"
#include "xm/kept_pattern_cells.h"

namespace smpsforge {

// Asks the loop question and lays every XM channel out as one stream in song
// order, from the kept cells where the unpacking kept them, and frees them:
// askSongLoop, then layOutChannelStreams.
void buildChannelStreams(Run& run, KeptPatternCells& kept);
// The first part of the stage: the loop question, and the song's rows
// counted (countSongRows), which the streams are laid out by.
void askSongLoop(Run& run);
// The loop question alone, for a run whose patterns are not unpacked.
void askLoopQuestion(Run& run);
// The rest of it: the room for the streams checked, the streams written.
void layOutChannelStreams(Run& run, KeptPatternCells& kept);

// Whether an order entry names a pattern the module stores.
bool isStoredPattern(const ConversionState& state, int pattern);
// The rows the song plays at an order position, once the patterns are
// unpacked: a missing pattern plays as an empty one of 64 rows.
int rowsAtPosition(const ConversionState& state, int position);
// One pass over the order list, before the streams are written: SongRows,
// and LoopRow the running total when the restart position is reached, so a
// restart at or beyond the song length (or a negative one) leaves it 0.
void countSongRows(ConversionState& state);

}  // namespace smpsforge
