#pragma once

#include <string>
#include <vector>

#include "run/conversion_setup.h"
#include "support/xm_writer.h"

namespace smpsforge::testing {

// A small module that uses every kind of channel: XM channel 1 plays FM,
// 2 melodic PSG, 3 the noise hi-hats and 4 the drums. Two patterns of 8 rows,
// the second looped.
XmModule fourChannelSong();

// A voice library of two voices (50 bytes).
Bytes twoVoiceLibrary();

// The setup that converts fourChannelSong() saved as `moduleName`, with the
// library saved as "voices.lib": XM channel 4 the drums, by instrument with
// the default samples; 1 FM 1 (volume 100); 2 PSG 1 (volume 8, two
// semitones down); 3 the noise (volume 5) with every hi-hat closed; library
// voices 0 and 1, the default voice and PSG voice maps.
ConversionSetup fourChannelSetup(const std::string& moduleName = "song.xm");

// Its answers, ending with Enter at the key wait.
std::vector<std::string> fourChannelAnswers(const std::string& moduleName = "song.xm");

}  // namespace smpsforge::testing
