#include "asm/smps2asm_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace smpsforge::assembler {
namespace {

TEST(Smps2AsmNames, NotesAreNamedChromaticallyFromC0Up) {
    const struct {
        std::uint8_t value;
        std::optional<std::string> name;
    } cases[] = {
        {0x80, "nRst"}, {0x81, "nC0"},  {0x82, "nCs0"},  {0x84, "nEb0"},  {0x8C, "nB0"},
        {0x8D, "nC1"},  {0xB1, "nC4"},  {0xBA, "nA4"},   {0xC6, "nA5"},   {0xD1, "nAb6"},
        {0xDF, "nBb7"}, {0xE0, std::nullopt}, {0x7F, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(noteName(c.value), c.name) << int(c.value);
}

TEST(Smps2AsmNames, OnlyTheSonic1SamplesAndEnvelopesHaveNames) {
    EXPECT_EQ(dacSampleName(0x81), "dKick");
    EXPECT_EQ(dacSampleName(0x83), "dTimpani");
    EXPECT_EQ(dacSampleName(0x8B), "dVLowTimpani");
    EXPECT_EQ(dacSampleName(0x84), std::nullopt);
    EXPECT_EQ(dacSampleName(0x87), std::nullopt);
    EXPECT_EQ(psgEnvelopeName(0), std::nullopt);
    EXPECT_EQ(psgEnvelopeName(2), "fTone_02");
    EXPECT_EQ(psgEnvelopeName(9), "fTone_09");
    EXPECT_EQ(psgEnvelopeName(10), std::nullopt);
}

TEST(Smps2AsmNames, APanByteIsItsDirectionAndItsOtherBits) {
    EXPECT_EQ(panArguments(0x80), "panLeft, $00");
    EXPECT_EQ(panArguments(0x40), "panRight, $00");
    EXPECT_EQ(panArguments(0xC0), "panCentre, $00");
    EXPECT_EQ(panArguments(0x04), "panNone, $04");
    EXPECT_EQ(panArguments(0xF7), "panCentre, $37");
}

TEST(Smps2AsmNames, TheLabelComesFromTheFileNameMadeValid) {
    const struct {
        const char* path;
        const char* label;
    } cases[] = {
        {"song.bin", "song"},
        {"music/smpsforge-demo.bin", "smpsforge_demo"},
        {"../Green Hill.BIN", "Green_Hill"},
        {"01 title.bin", "Song_01_title"},
        {"song", "song"},
        {"my.song.bin", "my_song"},
        {".bin", "_bin"},
        {"dir/", "Song"},
        {"caf\xC3\xA9.bin", "caf__"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(labelFromFileName(c.path), c.label) << c.path;
        EXPECT_TRUE(isLabel(labelFromFileName(c.path))) << c.path;
    }
    EXPECT_FALSE(isLabel(""));
    EXPECT_FALSE(isLabel("1up"));
    EXPECT_FALSE(isLabel(".loop"));
    EXPECT_FALSE(isLabel("a-b"));
    EXPECT_TRUE(isLabel("_Song2"));
}

}  // namespace
}  // namespace smpsforge::assembler
