#include "core/temp_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

namespace smpsforge {
namespace {

TEST(TempNames, APatternChannelNameIsReadBackAsItsPatternAndChannel) {
    struct Case {
        int pattern;
        int channel;
        const char* name;
    };
    const Case cases[] = {
        {0, 1, "P0C1.tmp"},
        {12, 3, "P12C3.tmp"},
        {255, 256, "P255C256.tmp"},
    };
    for (const Case& c : cases) {
        const PatternChannelName name(c.pattern, c.channel);
        EXPECT_EQ(name.view(), c.name);
        EXPECT_EQ(std::strlen(name.path()), name.view().size()) << c.name << " ends in a zero byte";
        EXPECT_EQ(patternChannelFileName(c.pattern, c.channel), c.name);
        const std::optional<PatternChannel> read = patternChannelOfFileName(c.name);
        ASSERT_TRUE(read.has_value()) << c.name;
        EXPECT_EQ(read->pattern, c.pattern);
        EXPECT_EQ(read->channel, c.channel);
    }
}

TEST(TempNames, AnyTwoNumbersFitTheBuiltName) {
    EXPECT_EQ(PatternChannelName(INT32_MIN, INT32_MIN).view(), "P-2147483648C-2147483648.tmp");
}

TEST(TempNames, OnlyTheNamesTheRunSpellsArePatternChannelNames) {
    for (const char* other : {"P01C1.tmp", "p0C1.tmp", "P0c1.tmp", "P0C1.TMP", "P0C1", "P0C.tmp",
                              "PC1.tmp", "P0C1.tmpx", "C1.tmp", "P12345C1.tmp", "BATMAN1.tmp"}) {
        EXPECT_FALSE(patternChannelOfFileName(other).has_value()) << other;
    }
}

}  // namespace
}  // namespace smpsforge
