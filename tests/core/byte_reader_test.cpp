/*
 * Checks how bytes are joined into little-endian signed integers and how a bounds-checked reader
 * fails. The free functions are tried on their own, then the reader over a three-byte buffer, with
 * reads that fit and reads that run past the end. A failing read must throw a Failure carrying the
 * code the reader was built with.
 */
#include "core/byte_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace smpsforge {
namespace {

TEST(LittleEndian, Le16IsSignedSoTheTopHalfComesOutNegative) {
    struct Case {
        std::uint8_t low, high;
        std::int16_t value;
    };
    // The second byte counts 256s: 0x14, 0x01 gives 20 + 256 = 276.
    const Case cases[] = {
        {0x00, 0x00, 0},     {0x01, 0x00, 1},      {0x00, 0x01, 256}, {0x14, 0x01, 276},
        {0xFF, 0x7F, 32767}, {0x00, 0x80, -32768}, {0xFF, 0xFF, -1},  {0x01, 0x01, 257},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(le16(c.low, c.high), c.value) << int(c.low) << " " << int(c.high);
    }
}

TEST(LittleEndian, Le32WrapsWithoutAnOverflowCheck) {
    EXPECT_EQ(le32(0x14, 0x01, 0x00, 0x00), 276);
    EXPECT_EQ(le32(0x01, 0x02, 0x03, 0x04), 0x04030201);
    EXPECT_EQ(le32(0xFF, 0xFF, 0xFF, 0x7F), INT32_MAX);
    EXPECT_EQ(le32(0x00, 0x00, 0x00, 0x80), INT32_MIN);
    EXPECT_EQ(le32(0xFF, 0xFF, 0xFF, 0xFF), -1);
    EXPECT_EQ(le32(0xFC, 0xFF, 0xFF, 0xFF), -4);
}

TEST(ByteReader, ReadingPastTheEndFailsWithTheGivenCode) {
    const std::vector<std::uint8_t> bytes{0x34, 0x12, 0xFF};
    const ByteReader reader(bytes, error_code::illegalFunctionCall);
    EXPECT_EQ(reader.le16At(0), 0x1234);
    EXPECT_EQ(reader.byteAt(2), 0xFF);
    const auto tail = reader.bytesAt(1, 2);
    EXPECT_EQ(std::vector<std::uint8_t>(tail.begin(), tail.end()),
              (std::vector<std::uint8_t>{0x12, 0xFF}));
    // Unary plus turns each captureless lambda into a function pointer, so the list has one
    // element type. The SIZE_MAX offsets catch a bounds check that adds first: SIZE_MAX + 2 wraps
    // to 1, which looks in range.
    for (const auto read :
         {+[](const ByteReader& r) { r.le16At(2); }, +[](const ByteReader& r) { r.byteAt(3); },
          +[](const ByteReader& r) { r.le32At(0); },
          +[](const ByteReader& r) { r.le16At(SIZE_MAX); },
          +[](const ByteReader& r) { r.bytesAt(1, 3); },
          +[](const ByteReader& r) { r.bytesAt(SIZE_MAX, 2); }}) {
        try {
            read(reader);
            ADD_FAILURE() << "a read past the end was allowed";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.code(), error_code::illegalFunctionCall);
        }
    }
}

}  // namespace
}  // namespace smpsforge
