#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sound_driver/driver_tables.h"

namespace smpsforge::sound_driver {

// What belongs to the sound driver rather than to a song: the DAC samples
// (unsigned 8-bit PCM, as the Z80 writes them to register 2Ah) and the PSG
// volume envelopes (envelope e is envelopes[e - 1]; each byte is added to the
// attenuation for one frame, 80h holds).
struct DriverData {
    std::array<std::vector<std::uint8_t>, dacSampleCount> samples;  // kick, snare, timpani
    std::vector<std::vector<std::uint8_t>> envelopes;
    std::string description;  // where the data came from, for the user
};

inline constexpr std::uint8_t envelopeHold = 0x80;

// The driver's 4-bit DPCM: two samples per byte, high nibble first, each a
// step from a table added to an accumulator that starts at 80h.
std::vector<std::uint8_t> decodeDpcm(std::span<const std::uint8_t> bytes);

// Data made by this project: the envelopes of the driver and simple
// synthesized drums, so that a song plays without the driver's files.
DriverData standInDriverData();

// The names of the driver's files, as a disassembly keeps them.
inline constexpr std::array<const char*, dacSampleCount> dacSampleFileNames = {
    "kick.dpcm", "snare.dpcm", "timpani.dpcm"};
inline constexpr int envelopeFileCount = 9;
std::string envelopeFileName(int envelope);  // "psg1.bin" .. "psg9.bin"

}  // namespace smpsforge::sound_driver
