#pragma once

#include "core/run.h"

namespace smpsforge {

// Unpacks every pattern, shortens it at its first break and writes its pattern-channel files.
void unpackPatterns(Run& run);

}  // namespace smpsforge
