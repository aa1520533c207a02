#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace smpsforge::xm {

// What a pattern header says. Its packed data follows it; the next
// pattern's header follows that.
struct PatternHeader {
    std::int64_t length = 0;  // the whole header, its length field included
    int rowCount = 0;
    std::uint16_t packedDataSize = 0;

    // From the first byte of this header to the first byte of the next one.
    std::uint64_t extent() const {
        return static_cast<std::uint64_t>(length) + packedDataSize;
    }
};

// The header's length from its first bytes (the length field): a length
// below the field's own is a value no header can have (code 5).
std::int64_t readPatternHeaderLength(std::span<const std::uint8_t> bytes);

// The header from its first bytes, the length field first: its first 9
// bytes, or all of it when it is shorter (or as many as the file holds). A
// header too short for the fields taken from it, or of a row count outside
// 0..256 (from 32768 up it reads as negative; the grid holds 256 rows and
// the format allows no more), is refused as a value that cannot be taken
// (code 5).
PatternHeader readPatternHeader(std::span<const std::uint8_t> bytes);

// The same reading as a question, for a look ahead that stops at the first
// header that does not hold together: nothing where readPatternHeader
// refuses the bytes.
std::optional<PatternHeader> patternHeaderIfWhole(std::span<const std::uint8_t> bytes);

}  // namespace smpsforge::xm
