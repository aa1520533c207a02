#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace smpsforge::sound_driver {

// The 16-bit frequency word (block << 11 | F-number) the driver writes to
// A4h/A0h for a note byte (81h..DFh) on a track with that transposition.
std::uint16_t fmFrequencyWord(std::uint8_t note, std::uint8_t transposition);

// The SN76489 tone period (10 bits) for a PSG note byte.
std::uint16_t psgPeriod(std::uint8_t note, std::uint8_t transposition);

// Whether a note byte with that transposition lies inside the driver's FM
// frequency table or its PSG period table; outside, the driver reads its
// own code as the frequency.
bool fmNoteInTable(std::uint8_t note, std::uint8_t transposition);
bool psgNoteInTable(std::uint8_t note, std::uint8_t transposition);

// Whether a DAC track byte plays one of the driver's drums: 81h..83h (kick,
// snare, timpani) and 88h..8Bh (the timpani at its four pitches).
bool playsDrum(std::uint8_t byte);

// The voice-control bytes ("codes") of the driver's slots: bit 2 of an FM
// code selects YM port II, bits 1-0 the channel within the port.
inline constexpr std::uint8_t dacCode = 0x06;
inline constexpr std::array<std::uint8_t, 6> fmCodes = {0x00, 0x01, 0x02, 0x04, 0x05, 0x06};
inline constexpr std::array<std::uint8_t, 3> psgCodes = {0x80, 0xA0, 0xC0};
// After F3h the noise track's code: volume and silence go to the noise
// channel, tone writes to tone channel 2.
inline constexpr std::uint8_t noiseCode = 0xE0;
inline constexpr std::uint8_t noiseToneCode = 0xC0;

// Register bases of the 25-byte voice record, in the order the driver
// writes them. Each group of four goes to base + 0, 8, 4, C (operator slots
// S1, S3, S2, S4 of the datasheet's register map).
inline constexpr std::array<std::uint8_t, 4> operatorOffsets = {0x0, 0x8, 0x4, 0xC};
inline constexpr std::array<std::uint8_t, 5> voiceRegisterGroups = {0x30, 0x50, 0x60, 0x70, 0x80};
inline constexpr std::uint8_t feedbackAlgorithmRegister = 0xB0;
inline constexpr std::uint8_t totalLevelRegister = 0x40;
inline constexpr std::uint8_t panRegister = 0xB4;
inline constexpr std::uint8_t keyRegister = 0x28;
inline constexpr std::uint8_t keyOnAllOperators = 0xF0;
// The DAC's output replaces FM6 while this register holds 80h.
inline constexpr std::uint8_t dacEnableRegister = 0x2B;
inline constexpr std::uint8_t dacEnabled = 0x80;

// Whether the TL byte of voice byte 21 + i is a carrier of the algorithm,
// which gets the track's volume added.
bool isCarrier(int algorithm, int totalLevelIndex);

// The samples of the Z80's table, and the pitch each trigger byte plays at.
enum DacSample : std::uint8_t { kick = 0, snare = 1, timpani = 2, noSample = 0xFF };
inline constexpr int dacSampleCount = 3;
inline constexpr std::uint8_t initialTimpaniPitch = 0x1B;

// A trigger byte of the DAC track, resolved as the 68k and the Z80 resolve
// it. Bytes with bit 3 set set the timpani pitch and play the timpani.
struct DacTrigger {
    DacSample sample = noSample;
    std::optional<std::uint8_t> timpaniPitch;  // the new timpani pitch, if the byte sets one
    bool known = true;                         // false: no sample this player can play
};
DacTrigger resolveDacTrigger(std::uint8_t byte);

// The Z80's fixed pitches of the kick and the snare.
std::uint8_t fixedDacPitch(DacSample sample);

// Z80 cycles for one byte of the sample, two output samples: the loop takes
// 301 cycles, and each pitch step above 1 adds 13 per output sample. Its
// counter is 8-bit, so pitch 0 counts 256. The output rate is
// 2 * 3579545 / dacCyclesPerByte(pitch) Hz.
inline constexpr std::uint32_t z80Clock = 3579545;
inline constexpr std::uint32_t dacCyclesPerByte(std::uint8_t pitch) {
    const std::uint32_t steps = pitch == 0 ? 256 : pitch;
    return 301 + 26 * (steps - 1);
}

}  // namespace smpsforge::sound_driver
