#pragma once

#include <cstdint>

#include "xm/module_bytes.h"

namespace smpsforge::tracker {

// How long a tick lasts. XM knows only the first; OpenMPT can save a module
// in the others, and libopenmpt plays them so.
enum class TempoMode : std::uint8_t {
    classic,      // 2.5 / BPM seconds
    alternative,  // 1 / BPM seconds
    modern,       // a row lasts 60 / (BPM × rows per beat) seconds, whatever the speed
};

struct OpenMptProperties {
    TempoMode tempoMode = TempoMode::classic;
    int rowsPerBeat = 4;
};

// OpenMPT keeps the song's properties that no XM field holds in a chunk at
// the module's very end: "STPM", then fields of a 4-byte code, a 16-bit
// length and the data, up to the last byte. Of them the tempo mode and the
// rows per beat change the timing. A module without the chunk (any module
// not saved by OpenMPT), or whose chunk does not hold together, is classic.
// Only the bytes from `after` (the end of the sample data) are looked at.
OpenMptProperties readOpenMptProperties(const ModuleBytes& module, std::uint64_t after);

}  // namespace smpsforge::tracker
