#include "platform/run_file_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace smpsforge {
namespace {

std::string patternChannelName(int pattern, int channel) {
    return "P" + std::to_string(pattern) + "C" + std::to_string(channel) + ".tmp";
}

std::vector<std::string> listed(const RunFileNames& names) {
    std::vector<std::string> all;
    names.forEach([&all](const char* name) { all.emplace_back(name); });
    return all;
}

// As many names as a module of 256 patterns and 80 channels makes, then the
// other files of a run: the table grows many times over while they come in.
TEST(RunFileNames, KeepsEveryNameOnceInTheOrderOfItsFirstRecording) {
    RunFileNames names;
    std::vector<std::string> recorded;
    for (int pattern = 0; pattern < 256; ++pattern) {
        for (int channel = 1; channel <= 80; ++channel) {
            recorded.push_back(patternChannelName(pattern, channel));
            ASSERT_TRUE(names.add(recorded.back())) << recorded.back();
        }
    }
    for (int channel = 1; channel <= 300; ++channel) {
        recorded.push_back("C" + std::to_string(channel) + ".tmp");
        ASSERT_TRUE(names.add(recorded.back())) << recorded.back();
    }
    for (std::size_t index = 0; index < recorded.size(); index += 13) {
        EXPECT_FALSE(names.add(recorded[index])) << "recorded twice: " << recorded[index];
    }
    ASSERT_EQ(names.size(), recorded.size());
    EXPECT_EQ(listed(names), recorded);
    for (const std::string& name : recorded) EXPECT_TRUE(names.contains(name)) << name;
}

TEST(RunFileNames, FindsOnlyTheNameAsSpelt) {
    RunFileNames names;
    for (const char* name : {"C1.tmp", "", "P10C2.tmp", "VOICES.TMP", "P255C256.tmp", "P0C1.tmp"}) {
        ASSERT_TRUE(names.add(name));
    }
    EXPECT_TRUE(names.contains(""));
    // The pattern-channel names together, in pattern order, where the first
    // of them came.
    EXPECT_EQ(listed(names), (std::vector<std::string>{"C1.tmp", "", "P0C1.tmp", "P10C2.tmp",
                                                       "P255C256.tmp", "VOICES.TMP"}));
    for (const char* other : {"c1.tmp", "C1.tm", "C1.tmp ", "P10C2", "P1C2.tmp", "voices.tmp", "C",
                              "P010C2.tmp", "P10C02.tmp", "P10C2.TMP", "p10C2.tmp", "P10C2.tmp.",
                              "P10C3.tmp", "P11C2.tmp", "P0C0.tmp", "PC1.tmp", "P0C.tmp"}) {
        EXPECT_FALSE(names.contains(other)) << other;
    }
}

// Names of the pattern-channel form beyond the bits (pattern 256 and up,
// channel 0 or beyond 256) and with leading zeros are names like any other.
TEST(RunFileNames, KeepsNamesOfThePatternChannelFormOutsideItsRangeAsSpelt) {
    RunFileNames names;
    const std::vector<std::string> spelt = {"P256C1.tmp", "P0C257.tmp", "P0C0.tmp", "P00C1.tmp",
                                            "P1C1.tmp", "P99999C1.tmp"};
    for (const std::string& name : spelt) ASSERT_TRUE(names.add(name)) << name;
    EXPECT_EQ(names.size(), spelt.size());
    EXPECT_EQ(listed(names), spelt);
    for (const std::string& name : spelt) EXPECT_TRUE(names.contains(name)) << name;
    EXPECT_FALSE(names.contains("P0C1.tmp")) << "P00C1.tmp is another file";
}

}  // namespace
}  // namespace smpsforge
