#pragma once

#include <vector>

#include "support/xm_writer.h"

namespace smpsforge::testing {

// The song files of the whole conversions in tests/songfile, byte for byte,
// as the conversion rules give them; the conversions check the converter
// against them and the exporter's round trip reads them.

// Library voice k: 25 bytes that no other voice of the library shares.
Bytes libraryVoice(int k);

namespace golden {
Bytes songWithoutChannels();
Bytes twoFmNoiseAndDrums();
Bytes loopWithIntro();
Bytes withoutLoop();
Bytes oneXmChannelOnTwoFm();
Bytes voicePickedTwice();

std::vector<Bytes> all();
}  // namespace golden

}  // namespace smpsforge::testing
