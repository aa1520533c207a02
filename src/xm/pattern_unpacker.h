#pragma once

#include "driver/run.h"

namespace smpsforge {

// From this many pattern-channel files on, the patterns are decoded on a
// thread of their own, ahead of the writing of their files; below it the
// decoding takes less time than starting a thread saves.
inline constexpr int patternFilesWorthAThread = 2048;

// Unpacks every pattern, shortens it at its first break and writes its pattern-channel files.
void unpackPatterns(Run& run);

}  // namespace smpsforge
