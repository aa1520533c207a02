#pragma once

#include <string>
#include <vector>

#include "sound_driver/driver_data.h"

namespace smpsforge::player {

// The driver's own DAC samples (4-bit DPCM) and PSG envelopes, from a
// disassembly: `directory` holds kick.dpcm, snare.dpcm, timpani.dpcm and
// psg1.bin .. psg9.bin, or is the disassembly's root with them under
// sound/dac/ and sound/psg/. A missing or unreadable file is a
// cli::InputError naming it.
sound_driver::DriverData loadDriverData(const std::string& directory);

// The paths of the files that loadDriverData reads from `directory`.
std::vector<std::string> driverDataFiles(const std::string& directory);

}  // namespace smpsforge::player
