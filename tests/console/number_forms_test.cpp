#include "console/number_forms.h"

#include <gtest/gtest.h>

namespace smpsforge {
namespace {

TEST(NumberForms, PrintedNumberHasASignPlaceAndATrailingBlank) {
    EXPECT_EQ(printedNumber(3), " 3 ");
    EXPECT_EQ(printedNumber(0), " 0 ");
    EXPECT_EQ(printedNumber(-1), "-1 ");
    EXPECT_EQ("Voice" + printedNumber(3) + "from the library added as voice" + printedNumber(0) +
                  "in the song",
              "Voice 3 from the library added as voice 0 in the song");
}

TEST(NumberForms, NumberTextHasNoTrailingBlank) {
    EXPECT_EQ(numberText(61), " 61");
    EXPECT_EQ(numberText(704), " 704");
    EXPECT_EQ(numberText(-5), "-5");
}

TEST(NumberForms, RealNumbersShowAFractionOnlyWhenThereIsOne) {
    EXPECT_EQ(realNumberDigits(400), "4");
    EXPECT_EQ(realNumberDigits(240), "2.4");
    EXPECT_EQ(realNumberDigits(140), "1.4");
    EXPECT_EQ(realNumberDigits(104), "1.04");
    EXPECT_EQ(realNumberDigits(-4), "-0.04");
    EXPECT_EQ(printedRealNumber(240), " 2.4 ");
    EXPECT_EQ(printedRealNumber(400), " 4 ");
}

}  // namespace
}  // namespace smpsforge
