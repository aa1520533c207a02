#pragma once

#include <string>
#include <vector>

#include "support/xm_writer.h"

namespace smpsforge::testing {

// A small module that uses every kind of channel: XM channel 1 plays FM,
// 2 melodic PSG, 3 the noise hi-hats and 4 the drums. Two patterns of 8 rows,
// the second looped.
XmModule fourChannelSong();

// A voice library of two voices (50 bytes).
Bytes twoVoiceLibrary();

// The answers that convert fourChannelSong() saved as `moduleName`, with the
// library saved as "voices.lib", and end with Enter at the key wait.
std::vector<std::string> fourChannelAnswers(const std::string& moduleName = "song.xm");

}  // namespace smpsforge::testing
