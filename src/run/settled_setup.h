#pragma once

#include "stage/conversion_state.h"
#include "platform/file.h"
#include "run/conversion_setup.h"

namespace smpsforge {

// The setup a run came to, read from what its stages settled rather than
// from the lines it was given: the counts and channels, the library and the
// voices picked, each map as the entries that differ from its default (a
// later answer for the same instrument having won), and the volume and
// transposition of every channel from the header of `song`, the song the
// run wrote. Answered again, it gives the same song.
ConversionSetup settledSetup(const ConversionState& state, const Bytes& song);

}  // namespace smpsforge
