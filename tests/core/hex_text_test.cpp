/*
 * Checks that numbers become upper-case hex, zero-padded to a requested width, both bare and in
 * the h-suffixed and dollar-prefixed forms.
 */
#include "core/hex_text.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace smpsforge {
namespace {

TEST(HexText, WritesUpperCaseDigitsToTheWidthAndMoreWhenTheNumberNeedsThem) {
    struct Case {
        std::uint64_t value;
        std::size_t width;
        const char* digits;
    };
    // Width is a minimum, not a limit: 0x1F3 at width 2 keeps all three digits.
    const Case cases[] = {
        {0x00, 2, "00"},         {0x0A, 2, "0A"},     {0xFF, 2, "FF"},
        {0x1A, 4, "001A"},       {0xFFFF, 4, "FFFF"}, {0x10000, 4, "10000"},
        {0x1F3, 2, "1F3"},       {0x7, 1, "7"},       {0, 1, "0"},
        {UINT64_MAX, 2, "FFFFFFFFFFFFFFFF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hexDigits(c.value, c.width), c.digits) << c.value << " in " << c.width;
    }
}

TEST(HexText, TheTwoNotationsOfTheTexts) {
    // With no width passed, 0x0A must still come out as two digits.
    EXPECT_EQ(hexSuffixed(0x0A), "0Ah");
    EXPECT_EQ(hexSuffixed(0x1A, 4), "001Ah");
    EXPECT_EQ(hexDollar(0x0A), "$0A");
    EXPECT_EQ(hexDollar(0x3F, 2), "$3F");
    EXPECT_EQ(hexDollar(0x123), "$123");
}

}  // namespace
}  // namespace smpsforge
