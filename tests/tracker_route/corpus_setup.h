#pragma once

#include <string>

#include "platform/file.h"
#include "run/conversion_setup.h"

namespace smpsforge::testing {

// The setup smpsforge-info suggests for a module: its channels, open
// hi-hats and PSG transpositions, the drums on their default samples, FM
// instrument n on library voice (n - 1) modulo the library's voices, and
// the volumes its answers give (FM 8, PSG 2, the noise 4).
ConversionSetup suggestedSetup(const std::string& path, const Bytes& module, int libraryVoices);

}  // namespace smpsforge::testing
