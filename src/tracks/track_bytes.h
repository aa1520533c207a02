#pragma once

#include <cstdint>

namespace smpsforge {

// The bytes an SMPS track is made of.
namespace track_byte {
inline constexpr std::uint8_t rest = 0x80;
inline constexpr std::uint8_t noiseNote = 0xD1;
inline constexpr std::uint8_t pan = 0xE0;
inline constexpr std::uint8_t panLeft = 0x80;
inline constexpr std::uint8_t panRight = 0x40;
inline constexpr std::uint8_t panCentre = 0xC0;
inline constexpr std::uint8_t hold = 0xE7;
inline constexpr std::uint8_t setFmVoice = 0xEF;
inline constexpr std::uint8_t stop = 0xF2;
inline constexpr std::uint8_t noiseMode = 0xF3;
inline constexpr std::uint8_t noiseModeValue = 0xE7;
inline constexpr std::uint8_t setPsgVoice = 0xF5;
inline constexpr std::uint8_t jump = 0xF6;
// Every byte from here up is read by the sound driver as a command.
inline constexpr std::uint8_t firstCommand = 0xE0;
}  // namespace track_byte

// The song header's tempo divider. The sound driver multiplies every length
// byte by it in 8-bit arithmetic, so a length byte above 255 / divider
// overflows and plays far too short: no longer length byte is ever written.
inline constexpr int tempoDivider = 3;
inline constexpr int longestLengthByte = 255 / tempoDivider;  // 85 rows (55h)
static_assert(longestLengthByte == 0x55);

// The highest XM note whose byte (note + 80h) is still a note: from E0h up
// the sound driver reads a command.
inline constexpr int highestMelodicNote = track_byte::firstCommand - track_byte::rest - 1;  // 95
static_assert(highestMelodicNote == 95);

// A DAC note this long or longer is refused; a shorter one that outlasts one
// length byte is the note followed by a rest.
inline constexpr int refusedDacNoteLength = 128;

}  // namespace smpsforge
