#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace smpsforge {

// The bytes an SMPS track is made of.
namespace track_byte {
inline constexpr std::uint8_t rest = 0x80;
inline constexpr std::uint8_t noiseNote = 0xD1;

// Every byte from here up is read by the sound driver as a command: E0h..F9h
// are the coordination flags of the Sonic 1 driver, each by its one name.
inline constexpr std::uint8_t firstCommand = 0xE0;
inline constexpr std::uint8_t pan = 0xE0;
inline constexpr std::uint8_t detune = 0xE1;
inline constexpr std::uint8_t communication = 0xE2;
inline constexpr std::uint8_t returnFromCall = 0xE3;
inline constexpr std::uint8_t fadeIn = 0xE4;
inline constexpr std::uint8_t trackTempoDivider = 0xE5;
inline constexpr std::uint8_t fmVolume = 0xE6;
inline constexpr std::uint8_t hold = 0xE7;
inline constexpr std::uint8_t noteFill = 0xE8;
inline constexpr std::uint8_t transposition = 0xE9;
inline constexpr std::uint8_t tempo = 0xEA;
inline constexpr std::uint8_t allTracksTempoDivider = 0xEB;
inline constexpr std::uint8_t psgVolume = 0xEC;
inline constexpr std::uint8_t clearPush = 0xED;
inline constexpr std::uint8_t stopSpecial = 0xEE;
inline constexpr std::uint8_t setFmVoice = 0xEF;
inline constexpr std::uint8_t modulation = 0xF0;
inline constexpr std::uint8_t modulationOn = 0xF1;
inline constexpr std::uint8_t stop = 0xF2;
inline constexpr std::uint8_t noiseMode = 0xF3;
inline constexpr std::uint8_t modulationOff = 0xF4;
inline constexpr std::uint8_t setPsgVoice = 0xF5;
inline constexpr std::uint8_t jump = 0xF6;
inline constexpr std::uint8_t loop = 0xF7;
inline constexpr std::uint8_t call = 0xF8;
inline constexpr std::uint8_t fastRelease = 0xF9;

// Parameters of the flags the tracks write.
inline constexpr std::uint8_t panLeft = 0x80;
inline constexpr std::uint8_t panRight = 0x40;
inline constexpr std::uint8_t panCentre = 0xC0;
inline constexpr std::uint8_t noiseModeValue = 0xE7;
}  // namespace track_byte

// The flag table of the Sonic 1 driver: each flag and the parameter bytes
// that follow it, in byte order. FAh and above jump through the table into
// code, so no song holds them.
struct CoordinationFlag {
    std::uint8_t byte;
    std::uint8_t parameterCount;
};
inline constexpr std::array<CoordinationFlag, 26> coordinationFlags = {{
    {track_byte::pan, 1},
    {track_byte::detune, 1},
    {track_byte::communication, 1},
    {track_byte::returnFromCall, 0},
    {track_byte::fadeIn, 0},
    {track_byte::trackTempoDivider, 1},
    {track_byte::fmVolume, 1},
    {track_byte::hold, 0},
    {track_byte::noteFill, 1},
    {track_byte::transposition, 1},
    {track_byte::tempo, 1},
    {track_byte::allTracksTempoDivider, 1},
    {track_byte::psgVolume, 1},
    {track_byte::clearPush, 0},
    {track_byte::stopSpecial, 0},
    {track_byte::setFmVoice, 1},
    {track_byte::modulation, 4},
    {track_byte::modulationOn, 0},
    {track_byte::stop, 0},
    {track_byte::noiseMode, 1},
    {track_byte::modulationOff, 0},
    {track_byte::setPsgVoice, 1},
    {track_byte::jump, 2},
    {track_byte::loop, 4},
    {track_byte::call, 2},
    {track_byte::fastRelease, 0},
}};
static_assert([] {
    for (std::size_t index = 0; index < coordinationFlags.size(); ++index) {
        if (coordinationFlags[index].byte != track_byte::firstCommand + index) return false;
    }
    return true;
}(), "the flag table lists every flag once, in byte order");

// The highest length byte: from 80h up a byte is a note or a command.
inline constexpr int highestLengthByte = 0x7F;

// The longest length byte a track of this tempo divider may hold. The sound
// driver multiplies every length byte by the divider in 8-bit arithmetic,
// so a length byte above 255 / divider overflows and plays far too short.
constexpr int longestLengthFor(int divider) {
    return 255 / divider < highestLengthByte ? 255 / divider : highestLengthByte;
}

// The song header's tempo divider: no length byte above 255 / 3 is ever written.
inline constexpr int tempoDivider = 3;
inline constexpr int longestLengthByte = longestLengthFor(tempoDivider);  // 85 rows (55h)
static_assert(longestLengthByte == 0x55);
static_assert(longestLengthFor(1) == highestLengthByte);

// The highest XM note whose byte (note + 80h) is still a note: from E0h up
// the sound driver reads a command.
inline constexpr int highestMelodicNote = track_byte::firstCommand - track_byte::rest - 1;  // 95
static_assert(highestMelodicNote == 95);

// A DAC note this long or longer is refused; a shorter one that outlasts one
// length byte is the note followed by a rest.
inline constexpr int refusedDacNoteLength = 128;

}  // namespace smpsforge
