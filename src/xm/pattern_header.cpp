/*
 * Parses a pattern header from raw bytes and checks that it can be used. One routine does the
 * parsing and reports a fault as a value, so that the throwing reader and the optional-returning
 * one accept exactly the same headers. The length can also be read alone, from the first four
 * bytes, before the caller has fetched the rest.
 */
#include "xm/pattern_header.h"

#include <algorithm>
#include <iterator>

#include "core/byte_reader.h"
#include "core/failure.h"
#include "xm/xm_format.h"

namespace smpsforge::xm {
namespace {

constexpr auto lengthFieldLength = static_cast<std::size_t>(patternHeaderLengthFieldLength);
constexpr auto shortestHeader = static_cast<std::size_t>(shortestPatternHeader);

// Why the bytes make no header the converter can read.
enum class Fault { none, lengthBelowItsField, fieldsMissing, rowCountOutsideGrid };

// `header` counts only while `fault` is none; otherwise it holds defaults.
struct Reading {
    PatternHeader header;
    Fault fault = Fault::none;
};

std::optional<std::int64_t> lengthOf(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < lengthFieldLength) return std::nullopt;
    return ByteReader(bytes).le32At(0);
}

Reading read(std::span<const std::uint8_t> bytes) {
    const std::optional<std::int64_t> length = lengthOf(bytes);
    if (!length) return {{}, Fault::fieldsMissing};
    // Must precede the cast to size_t below, where a negative length would become a huge size.
    if (*length < patternHeaderLengthFieldLength) return {{}, Fault::lengthBelowItsField};
    // Only the header's own bytes hold its fields, whatever follows it.
    const std::span<const std::uint8_t> header =
        bytes.first(static_cast<std::size_t>(std::min<std::int64_t>(*length, std::ssize(bytes))));
    // A length of 6 fails here even when 9 bytes were given.
    if (header.size() < shortestHeader) return {{}, Fault::fieldsMissing};
    const ByteReader fields(header.subspan(lengthFieldLength));
    const int rowCount = fields.le16At(pattern_header::rowCount);
    // The cast restores sizes from 32768 up, which le16At gives as negative: -1 becomes 65535.
    const auto packedDataSize =
        static_cast<std::uint16_t>(fields.le16At(pattern_header::packedDataSize));
    if (rowCount < 0 || rowCount > maxPatternRows) return {{}, Fault::rowCountOutsideGrid};
    // The stated length is kept, not the bytes given: length 20 with 100 packed bytes makes an
    // extent of 120.
    return {{*length, rowCount, packedDataSize}, Fault::none};
}

[[noreturn]] void refuse(Fault fault) {
    switch (fault) {
        case Fault::lengthBelowItsField:
            throw Failure(error_code::illegalFunctionCall,
                          "pattern header length below its own field");
        case Fault::fieldsMissing:
            throw Failure(error_code::illegalFunctionCall,
                          "pattern header shorter than its fields");
        case Fault::rowCountOutsideGrid:
        // Both callers rule out `none` before they call.
        case Fault::none: break;
    }
    throw Failure(error_code::illegalFunctionCall, "pattern row count outside 0..256");
}

}  // namespace

std::int64_t readPatternHeaderLength(std::span<const std::uint8_t> bytes) {
    const std::optional<std::int64_t> length = lengthOf(bytes);
    if (!length) refuse(Fault::fieldsMissing);
    if (*length < patternHeaderLengthFieldLength) refuse(Fault::lengthBelowItsField);
    return *length;
}

PatternHeader readPatternHeader(std::span<const std::uint8_t> bytes) {
    const Reading reading = read(bytes);
    if (reading.fault != Fault::none) refuse(reading.fault);
    return reading.header;
}

std::optional<PatternHeader> patternHeaderIfWhole(std::span<const std::uint8_t> bytes) {
    const Reading reading = read(bytes);
    if (reading.fault != Fault::none) return std::nullopt;
    return reading.header;
}

}  // namespace smpsforge::xm
