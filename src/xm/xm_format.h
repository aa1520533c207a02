#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The parts of the XM module layout that the converter reads. Offsets of the
// header fields count from the start of the header body (file offset 64);
// offsets of the pattern header fields from the byte after its length field.
namespace smpsforge::xm {

inline constexpr std::string_view identificationText = "Extended Module: ";
static_assert(identificationText.size() == 17);

// Module name (20), separator (1), tracker name (20), format version (2).
inline constexpr std::size_t skippedBeforeHeaderSize = 20 + 1 + 20 + 2;

// The header size field counts itself: the body holds the rest.
inline constexpr std::int64_t headerSizeFieldLength = 4;

namespace header_body {
inline constexpr std::size_t songLength = 0;
inline constexpr std::size_t restartPosition = 2;
inline constexpr std::size_t channelCount = 4;
inline constexpr std::size_t patternCount = 6;
// Instrument count, flags, default tempo and BPM follow and are not used.
inline constexpr std::size_t orderList = 16;
}  // namespace header_body

// The pattern header length field counts itself as well.
inline constexpr std::int64_t patternHeaderLengthFieldLength = 4;
inline constexpr std::int64_t shortestPatternHeader = 9;

namespace pattern_header {
// Packing type (1 byte) at 0 is not used.
inline constexpr std::size_t rowCount = 1;
inline constexpr std::size_t packedDataSize = 3;
inline constexpr std::size_t fieldsLength = 5;
}  // namespace pattern_header
static_assert(patternHeaderLengthFieldLength + pattern_header::fieldsLength ==
              shortestPatternHeader);

// The pattern grid, and so a pattern, holds at most this many rows.
inline constexpr int maxPatternRows = 256;

// No tracker writes more channels than this (the XM trackers stop at 32, 64
// or 127). A larger count makes a pattern grid of no use: every pattern, even
// an empty one of a 9-byte header, would become that many files.
inline constexpr int maxChannels = 256;

// The order list holds bytes, so only patterns 0..255 can ever be played.
inline constexpr int playablePatterns = 256;

// The first byte of a packed cell is a flag byte when bit 7 is set; each of
// its low five bits announces one following field. Bits 5 and 6 mean nothing.
inline constexpr std::uint8_t packedFlag = 0x80;
inline constexpr std::uint8_t noteFollows = 0x01;
inline constexpr std::uint8_t instrumentFollows = 0x02;
inline constexpr std::uint8_t volumeFollows = 0x04;
inline constexpr std::uint8_t effectFollows = 0x08;
inline constexpr std::uint8_t parameterFollows = 0x10;
// A flag byte and all five fields.
inline constexpr std::size_t longestPackedCell = 6;

inline constexpr std::uint8_t patternBreakEffect = 0x0D;

}  // namespace smpsforge::xm
