#pragma once

#include <cstdint>

namespace smpsforge::sound_driver {

// Where a write of the sound driver goes. The DAC start stands for what the
// Z80 does on a sample trigger: it enables the DAC (2Bh = 80h) and plays the
// sample byte by byte at its rate, which the log writer lays out in time.
enum class Target : std::uint8_t { ymPort0, ymPort1, psg, dacStart };

// One write. For the YM2612: register and value; for the PSG: the value
// (the register is 0). For a DAC start: the sample (see DacSample) in
// `reg` and the Z80 pitch in `value`.
struct ChipWrite {
    Target target;
    std::uint8_t reg;
    std::uint8_t value;
    bool operator==(const ChipWrite&) const = default;
};

}  // namespace smpsforge::sound_driver
