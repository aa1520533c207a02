#pragma once

#include "stage/run.h"
#include "xm/kept_pattern_cells.h"

namespace smpsforge {

// Unpacks every pattern, shortens it at its first break and writes its
// pattern-channel files; as many of their cells as `kept` has room for are
// kept for the streams.
void unpackPatterns(Run& run, KeptPatternCells& kept);

}  // namespace smpsforge
