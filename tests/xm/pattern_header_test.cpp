/*
 * Checks how a pattern header is read from raw bytes and which headers are refused. The same bytes
 * go to readPatternHeader, which throws on a bad header, and to patternHeaderIfWhole, which
 * returns nothing instead, so the two must agree. The length field is also tested by itself
 * through readPatternHeaderLength, which has a lower minimum than the whole header.
 */
#include "xm/pattern_header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "support/failure_code.h"

namespace smpsforge::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A pattern header's first 9 bytes as the format lays them out: the length
// (4 bytes), the packing type, the row count and the packed data size
// (2 bytes each), all low byte first.
Bytes headerBytes(std::uint32_t length, std::uint16_t rows, std::uint16_t packedSize) {
    // Each cast keeps the low 8 bits of the shifted value: length 272, or 110h, becomes 10h, 01h,
    // 00h, 00h. The fifth byte is the packing type, 0.
    return {static_cast<std::uint8_t>(length),       static_cast<std::uint8_t>(length >> 8),
            static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24),
            0,
            static_cast<std::uint8_t>(rows),         static_cast<std::uint8_t>(rows >> 8),
            static_cast<std::uint8_t>(packedSize),   static_cast<std::uint8_t>(packedSize >> 8)};
}

// The bytes are taken by value, so the caller's header stays whole.
Bytes cut(Bytes bytes, std::size_t length) {
    bytes.resize(length);
    return bytes;
}

TEST(PatternHeader, ReadsTheFieldsAndWhereTheNextHeaderLies) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::int64_t length;
        int rows;
        std::uint16_t packedSize;
        std::uint64_t extent;
    };
    // The extent is header length plus packed size, as in 272 + 100 = 372. It comes from the
    // fields, so 9 bytes are enough even when the header claims 272.
    const Case cases[] = {
        {"the usual header", headerBytes(9, 64, 0x0140), 9, 64, 0x0140, 9 + 0x0140},
        {"a longer header, its first 9 bytes", headerBytes(272, 16, 100), 272, 16, 100, 372},
        {"no rows and no data", headerBytes(9, 0, 0), 9, 0, 0, 9},
        {"the most rows", headerBytes(9, 256, 1), 9, 256, 1, 10},
        {"a packed size from 32768 up is unsigned", headerBytes(9, 1, 0xFFFF), 9, 1, 0xFFFF,
         9 + 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const xm::PatternHeader header = xm::readPatternHeader(c.bytes);
        EXPECT_EQ(header.length, c.length);
        EXPECT_EQ(header.rowCount, c.rows);
        EXPECT_EQ(header.packedDataSize, c.packedSize);
        EXPECT_EQ(header.extent(), c.extent);
        const std::optional<xm::PatternHeader> look = xm::patternHeaderIfWhole(c.bytes);
        ASSERT_TRUE(look.has_value());
        EXPECT_EQ(look->extent(), c.extent);
    }
}

// The unpacking refuses these headers and the look ahead stops at them:
// both by the one rule.
TEST(PatternHeader, RefusesAHeaderThatDoesNotHoldTogether) {
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // The limits are met from just outside: length 8 where 9 is the least, and 257 rows where 256
    // is the most.
    const Case cases[] = {
        {"a length below its own field", headerBytes(3, 1, 0)},
        {"a length that reads as negative", headerBytes(0x80000000u, 1, 0)},
        {"a header too short for its fields", headerBytes(8, 1, 0)},
        {"the bytes end inside the fields", cut(headerBytes(9, 1, 0), 7)},
        {"the bytes end inside the length", cut(headerBytes(9, 1, 0), 3)},
        {"more rows than the grid holds", headerBytes(9, 257, 0)},
        {"a row count that reads as negative", headerBytes(9, 0x8000, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(failureCode([&] { (void)xm::readPatternHeader(c.bytes); }),
                  error_code::illegalFunctionCall);
        EXPECT_FALSE(xm::patternHeaderIfWhole(c.bytes).has_value());
    }
}

// The field counts its own 4 bytes, so 4 passes here although a whole header needs 9. FFFFFFFFh
// reads as -1 and is refused like 0 and 3.
TEST(PatternHeader, TheLengthAloneIsReadFromItsField) {
    EXPECT_EQ(xm::readPatternHeaderLength(cut(headerBytes(40000, 0, 0), 4)), 40000);
    EXPECT_EQ(xm::readPatternHeaderLength(cut(headerBytes(4, 0, 0), 4)), 4);
    for (const std::uint32_t below : {0u, 3u, 0xFFFFFFFFu}) {
        const Bytes field = cut(headerBytes(below, 0, 0), 4);
        EXPECT_EQ(failureCode([&] { (void)xm::readPatternHeaderLength(field); }),
                  error_code::illegalFunctionCall)
            << below;
    }
}

}  // namespace
}  // namespace smpsforge::testing
