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
// The converter does not use the instrument count, the flags, the default
// speed and BPM; only the module's description shows them.
inline constexpr std::size_t instrumentCount = 8;
inline constexpr std::size_t flags = 10;  // bit 0: linear frequencies, else Amiga periods
inline constexpr std::size_t defaultSpeed = 12;
inline constexpr std::size_t defaultBpm = 14;
inline constexpr std::size_t orderList = 16;
}  // namespace header_body

// Fields before the header body that only the module's description reads,
// by file offset.
namespace described {
inline constexpr std::size_t nameLength = 20;
inline constexpr std::size_t moduleName = identificationText.size();
inline constexpr std::size_t trackerName = moduleName + nameLength + 1;
inline constexpr std::size_t version = trackerName + nameLength;
inline constexpr std::size_t headerSize = version + 2;
inline constexpr std::size_t headerBody = headerSize + 4;
static_assert(headerSize == identificationText.size() + skippedBeforeHeaderSize);
}  // namespace described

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

// Format version 0x0102, the first, stores the row count less one in a
// single byte, so its pattern headers are one byte shorter; it and 0x0103
// keep the instruments before the patterns. The converter reads every module
// as the current version; the tracker's playback reads these as they are.
inline constexpr std::uint16_t firstVersion = 0x0102;
inline constexpr std::uint16_t currentVersion = 0x0104;
namespace first_version_pattern_header {
inline constexpr std::size_t rowCountLessOne = 1;
inline constexpr std::size_t packedDataSize = 2;
inline constexpr std::size_t fieldsLength = 4;
}  // namespace first_version_pattern_header

inline constexpr std::uint16_t linearFrequencies = 0x0001;

// The instrument headers follow the patterns; the converter never reads
// them. Offsets from the start of an instrument header, whose length field
// counts itself; each sample header begins with its sample's data length.
namespace instrument_header {
inline constexpr std::size_t lengthFieldLength = 4;
inline constexpr std::size_t name = 4;
inline constexpr std::size_t nameLength = 22;
inline constexpr std::size_t sampleCount = 27;
inline constexpr std::size_t sampleHeaderSize = 29;
inline constexpr std::size_t sampleDataLengthFieldLength = 4;
}  // namespace instrument_header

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
