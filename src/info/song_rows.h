#pragma once

#include <cstdint>
#include <vector>

#include "stage/run.h"
#include "tracks/channel_rows.h"
#include "xm/kept_pattern_cells.h"

namespace smpsforge::info {

// The rows of one channel in song order, as the converter's channel stream
// lays them out (each order position's pattern, an empty one of 64 rows
// where the module stores none), made piece by piece from the channel's
// patterns as the rows are looked at: a song of any length takes the memory
// of its patterns, never that of its order list. The patterns come from the
// cells the unpacking kept or from their files, each read once.
//
// `starts` holds the song row at which each order position starts; it, the
// run and the kept cells must outlive the rows.
ChannelRows songOrderRows(const Run& run, const KeptPatternCells& kept,
                          const std::vector<std::int32_t>& starts, int channel);

}  // namespace smpsforge::info
