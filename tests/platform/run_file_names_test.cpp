#include "platform/run_file_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace smpsforge {
namespace {

std::string patternChannelName(int pattern, int channel) {
    return "P" + std::to_string(pattern) + "C" + std::to_string(channel) + ".tmp";
}

// As many names as a module of 256 patterns and 80 channels makes: the
// table grows many times over while the names come in.
TEST(RunFileNames, KeepsEveryNameOnceInTheOrderOfItsFirstRecording) {
    RunFileNames names;
    std::vector<std::string> recorded;
    for (int pattern = 0; pattern < 256; ++pattern) {
        for (int channel = 1; channel <= 80; ++channel) {
            recorded.push_back(patternChannelName(pattern, channel));
            ASSERT_TRUE(names.add(recorded.back())) << recorded.back();
        }
    }
    for (std::size_t index = 0; index < recorded.size(); index += 13) {
        EXPECT_FALSE(names.add(recorded[index])) << "recorded twice: " << recorded[index];
    }
    ASSERT_EQ(names.size(), recorded.size());
    for (std::size_t index = 0; index < recorded.size(); ++index) {
        EXPECT_EQ(names.at(index), recorded[index]);
        EXPECT_EQ(std::strcmp(names.path(index), recorded[index].c_str()), 0) << index;
        EXPECT_TRUE(names.contains(recorded[index])) << recorded[index];
    }
}

TEST(RunFileNames, FindsOnlyTheNameAsSpelt) {
    RunFileNames names;
    for (const char* name : {"C1.tmp", "", "P10C2.tmp", "VOICES.TMP"}) ASSERT_TRUE(names.add(name));
    EXPECT_TRUE(names.contains(""));
    EXPECT_EQ(names.at(1), "");
    EXPECT_EQ(names.at(3), "VOICES.TMP") << "the last name ends where the list does";
    for (const char* other : {"c1.tmp", "C1.tm", "C1.tmp ", "P10C2", "P1C2.tmp", "voices.tmp", "C"}) {
        EXPECT_FALSE(names.contains(other)) << other;
    }
}

}  // namespace
}  // namespace smpsforge
