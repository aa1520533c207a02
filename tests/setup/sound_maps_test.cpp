/*
 * Checks the stage that builds the sound tables: drum samples, open or closed hi-hats, and PSG
 * voices. setChannels fills in the fields that decide which sections are asked, buildSoundMaps
 * takes the scripted answers, and the tests compare the screen and the bytes of the maps. A map
 * starts filled with its default and is changed one entry at a time, so the expected bytes are
 * made with filled and then patched. Instruments and notes are counted from 1 in the dialogue,
 * which is why entry n is patched at n - 1.
 */
#include "setup/sound_maps.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/failure.h"
#include "support/scripted_run.h"

namespace smpsforge {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using testing::ScriptedRun;

// The channel setup the stage reads, as the channel role questions leave it.
void setChannels(ConversionState& state, bool drums, int psgCount, const std::string& noise) {
    // The PSG count includes the noise channel, so a count of 1 with noise leaves no melodic
    // channel.
    state.hasDrums = drums;
    state.psgCount = static_cast<std::int16_t>(psgCount);
    // Only a capital "Y" turns noise on; "N" and the empty text both leave it off.
    state.hasNoiseChannel = noise == "Y";
}

std::vector<std::uint8_t> filled(std::size_t size, std::uint8_t value) {
    return std::vector<std::uint8_t>(size, value);
}

// The layout prompt "1-2? " is left out of this text because a bad answer repeats the prompt
// alone.
const std::string drumLines =
    "There is a DAC channel. How is it structured in the XM file?\n"
    "1. Each drum has an instrument\n"
    "2. All the drums are in the same instrument\n";
// Has no line end, unlike the other texts: it is 80 characters long and the screen wrap moves on
// to the next line.
const std::string byInstrumentDefault =
    "Every instrument in the XM drum channel is defaulted to DAC sample 129 (decimal)";
// A number out of range brings back both lines, so the tests add this text once for each attempt.
const std::string instrumentSampleLines =
    "Enter the XM instrument that should be mapped to another DAC sample\n"
    "(decimal, 1-256)? ";
const std::string instrumentSampleValueLines =
    "Enter the DAC sample you want to use for this instrument\n"
    "(decimal, 129-xxx, high values may be invalid)? ";
const std::string noteSampleLines =
    "Enter the XM note number that should be mapped to another DAC sample\n"
    "(decimal, 1-96)? ";
const std::string noteSampleValueLines =
    "Enter the DAC sample you want to use for this note\n"
    "(decimal, 129-xxx, high values may be invalid)? ";

// ---------------------------------------------------------------------------
// Which sections are asked

struct SectionCase {
    const char* name;
    bool drums;
    int psgCount;
    // Either "Y", "N" or empty, passed to setChannels; the empty text is used where there is no
    // PSG channel.
    const char* noise;
    // One "n" for each section that is asked, with the layout choice "2" ahead of it for drums.
    std::vector<std::string> answers;
    std::string screen;
};

TEST(SoundMapSections, EachSectionOnlyUnderItsConditionInOrder) {
    const std::string hiHat =
        "There is a PSG noise channel. You can have open and close hi-hats on it.\n"
        "Every instrument in the XM noise channel is defaulted to close hi-hat.\n"
        "Do you wish to map instruments to the open hi-hat (Y-N)? n\n";
    const std::string psgVoices =
        "Every instrument in the XM PSG channels is defaulted to PSG voice 0\n"
        "Do you wish to map instruments to different PSG voices (Y-N)? n\n";
    const std::string drumsByNote =
        drumLines + "1-2? 2\n" +
        "Every note in the XM drum channel is defaulted to DAC sample 129 (decimal)\n"
        "Do you wish to map notes to different DAC samples (Y-N)? n\n";
    // The expected screens are joined in the order drums, hi-hats, PSG voices. The row "one psg as
    // noise" shows that a lone noise channel gets the hi-hat question but not the PSG voice
    // question.
    const SectionCase cases[] = {
        {"nothing", false, 0, "", {}, ""},
        {"one psg as noise", false, 1, "Y", {"n"}, hiHat},
        {"one melodic psg", false, 1, "N", {"n"}, psgVoices},
        {"two psg with noise", false, 2, "Y", {"n", "n"}, hiHat + psgVoices},
        {"three melodic psg", false, 3, "N", {"n"}, psgVoices},
        {"drums only", true, 0, "", {"2", "n"}, drumsByNote},
        {"everything", true, 3, "Y", {"2", "n", "n", "n"}, drumsByNote + hiHat + psgVoices},
    };
    for (const SectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedRun script(c.answers);
        setChannels(script.state(), c.drums, c.psgCount, c.noise);
        buildSoundMaps(script.run());
        EXPECT_EQ(script.screen(), c.screen);
        EXPECT_EQ(script.answersLeft(), 0u);
        const ConversionState& state = script.state();
        // A section that is not asked leaves its map empty instead of filled with defaults, so
        // emptiness tells whether the section applies.
        EXPECT_EQ(state.dacSampleMap.empty(), !c.drums);
        EXPECT_EQ(state.dacLayout.has_value(), c.drums);
        EXPECT_EQ(state.hiHatMap.empty(), c.noise != std::string("Y"));
        // Takes the noise channel off the count: 2 with noise leaves 1 and the voice map is made,
        // 1 with noise leaves 0 and it is not.
        const bool melodic = c.psgCount - (c.noise == std::string("Y") ? 1 : 0) >= 1;
        EXPECT_EQ(state.psgVoiceMap.empty(), !melodic);
    }
}

TEST(SoundMapSections, EndOfInputTravelsOut) {
    // The layout is answered, and input ends at the question whether to map instruments.
    ScriptedRun script({"1"});
    setChannels(script.state(), true, 0, "");
    EXPECT_THROW(buildSoundMaps(script.run()), InputEnded);
}

// ---------------------------------------------------------------------------
// Drums

TEST(DrumMap, LayoutQuestionAcceptsOnlyOneOrTwoAndRepeatsOnlyItself) {
    // The answer is compared strictly: "1." is refused although it reads as the number 1, while
    // the spaces around " 2 " do no harm. The three explanatory lines appear once, whatever the
    // number of attempts.
    ScriptedRun script({"3", "1.", "one", "0", " 2 ", "n"});
    setChannels(script.state(), true, 0, "");
    buildSoundMaps(script.run());
    EXPECT_THAT(script.screen(), ::testing::StartsWith(drumLines +
                                                       "1-2? 3\n"
                                                       "1-2? 1.\n"
                                                       "1-2? one\n"
                                                       "1-2? 0\n"
                                                       "1-2?  2 \n"
                                                       "Every note"));
    EXPECT_EQ(script.state().dacLayout, DacLayout::byNote);
}

TEST(DrumMap, ByInstrumentDefaultLineFillsTheScreenWidthWithoutALineEnd) {
    ScriptedRun script({"1", "n"});
    setChannels(script.state(), true, 0, "");
    buildSoundMaps(script.run());
    // The comparison below depends on this width. At another length the text would not end at the
    // wrap, so the test stops here with a clear cause.
    ASSERT_EQ(byInstrumentDefault.size(), 80u);
    // The console's wrap and the line end fall together: the question starts
    // at the beginning of the next screen line, after no empty one.
    EXPECT_EQ(script.screen(), drumLines + "1-2? 1\n" + byInstrumentDefault +
                                   "\nDo you wish to map instruments to different DAC samples (Y-N)? n\n");
    EXPECT_EQ(script.state().dacLayout, DacLayout::byInstrument);
    // Answering "n" still leaves a full table: 256 instruments, each on sample 129.
    EXPECT_EQ(script.state().dacSampleMap.bytes(), filled(256, 129));
}

TEST(DrumMap, ByInstrumentLimitsOfBothRanges) {
    // Instruments 0 and 257 fall just outside the range and 256 is its upper end. For the sample,
    // 128, 224 and 256 are refused and 223 is taken; a refused sample does not ask for the
    // instrument again. The second round uses both lower limits, 1 and 129.
    ScriptedRun script({"1", "y", "0", "257", "256", "128", "224", "256", "223", "y", "1", "129", "N"});
    setChannels(script.state(), true, 0, "");
    buildSoundMaps(script.run());
    EXPECT_THAT(script.screen(),
                EndsWith("Do you wish to map instruments to different DAC samples (Y-N)? y\n" +
                         instrumentSampleLines + "0\n" + instrumentSampleLines + "257\n" +
                         instrumentSampleLines + "256\n" + instrumentSampleValueLines + "128\n" +
                         instrumentSampleValueLines + "224\n" + instrumentSampleValueLines +
                         "256\n" + instrumentSampleValueLines + "223\n" +
                         "Do you want to assign other drums (Y/N)? y\n" + instrumentSampleLines +
                         "1\n" + instrumentSampleValueLines + "129\n" +
                         "Do you want to assign other drums (Y/N)? N\n"));
    std::vector<std::uint8_t> expected = filled(256, 129);
    // Instrument 1 was set to 129, which is already the default, so 256 is the one entry that
    // differs.
    expected[256 - 1] = 223;
    EXPECT_EQ(script.state().dacSampleMap.bytes(), expected);
}

// Samples from E0h up would be read on the DAC track as commands.
TEST(DrumMap, SamplesThatTheDriverReadsAsCommandsAreAskedAgain) {
    // E0h is 224, so these are the first refused value, one between and the highest that fits a
    // byte. The upper limit comes from the driver and not from the size of an entry.
    for (const char* sample : {"224", "240", "255"}) {
        SCOPED_TRACE(sample);
        ScriptedRun script({"2", "y", "10", sample, "200", "n"});
        setChannels(script.state(), true, 0, "");
        buildSoundMaps(script.run());
        EXPECT_THAT(script.screen(), HasSubstr(noteSampleValueLines + sample + "\n" +
                                               noteSampleValueLines + "200\n"));
        // The map is read here with the note number as typed, so at(10) is the entry the other
        // tests find at index 9 of bytes().
        EXPECT_EQ(script.state().dacSampleMap.at(10), 200);
    }
}

TEST(DrumMap, ByNoteLimitsAndLaterSettingOverwrites) {
    // Notes 0 and 97 are refused. Note 96 then gets 130, note 1 gets 140, and note 96 is set again
    // to 131, which replaces the first value without any warning.
    ScriptedRun script({"2", "y", "0", "97", "96", "130", "y", "1", "140", "y", "96", "131", "n"});
    setChannels(script.state(), true, 0, "");
    buildSoundMaps(script.run());
    EXPECT_THAT(script.screen(),
                EndsWith("Every note in the XM drum channel is defaulted to DAC sample 129 (decimal)\n"
                         "Do you wish to map notes to different DAC samples (Y-N)? y\n" +
                         noteSampleLines + "0\n" + noteSampleLines + "97\n" + noteSampleLines +
                         "96\n" + noteSampleValueLines + "130\n" +
                         "Do you want to assign other drums (Y/N)? y\n" + noteSampleLines + "1\n" +
                         noteSampleValueLines + "140\n" +
                         "Do you want to assign other drums (Y/N)? y\n" + noteSampleLines + "96\n" +
                         noteSampleValueLines + "131\n" +
                         "Do you want to assign other drums (Y/N)? n\n"));
    // By note the table has 96 entries, not the 256 of the layout by instrument.
    std::vector<std::uint8_t> expected = filled(96, 129);
    expected[1 - 1] = 140;
    expected[96 - 1] = 131;
    EXPECT_EQ(script.state().dacSampleMap.bytes(), expected);
}

// ---------------------------------------------------------------------------
// Hi-hats

TEST(HiHatMap, OpenHiHatSetTwiceStaysOpen) {
    const std::string lines =
        "Enter the XM instrument that should be mapped to the open hi-hat\n"
        "(decimal, 1-256)? ";
    // "yes" is refused at the repeat question, and 0 and 257 at the instrument question.
    // Instrument 3 is entered twice, to show that a second entry does not switch it back to
    // closed.
    ScriptedRun script({"y", "3", "yes", "y", "0", "257", "3", "n"});
    setChannels(script.state(), false, 1, "Y");
    buildSoundMaps(script.run());
    EXPECT_EQ(script.screen(),
              "There is a PSG noise channel. You can have open and close hi-hats on it.\n"
              "Every instrument in the XM noise channel is defaulted to close hi-hat.\n"
              "Do you wish to map instruments to the open hi-hat (Y-N)? y\n" +
                  lines + "3\n" +
                  "Do you want to assign more (Y/N)? yes\n"
                  "Do you want to assign more (Y/N)? y\n" +
                  lines + "0\n" + lines + "257\n" + lines + "3\n" +
                  "Do you want to assign more (Y/N)? n\n");
    // In this map 2 stands for the closed hi-hat, the default, and 1 for the open one.
    std::vector<std::uint8_t> expected = filled(256, 2);
    expected[3 - 1] = 1;
    EXPECT_EQ(script.state().hiHatMap.bytes(), expected);
}

TEST(HiHatMap, LimitsOfTheInstrumentRange) {
    // Both ends of the range are accepted at the first attempt, so the first and last bytes change
    // and the 254 between keep their default.
    ScriptedRun script({"y", "1", "y", "256", "n"});
    setChannels(script.state(), false, 1, "Y");  // no melodic channel: only the hi-hats
    buildSoundMaps(script.run());
    std::vector<std::uint8_t> expected = filled(256, 2);
    expected[1 - 1] = 1;
    expected[256 - 1] = 1;
    EXPECT_EQ(script.state().hiHatMap.bytes(), expected);
    EXPECT_TRUE(script.state().psgVoiceMap.empty());
}

// ---------------------------------------------------------------------------
// PSG voices

TEST(PsgVoiceMap, LimitsOfBothRangesShowBothLinesAgain) {
    const std::string instrumentLines =
        "Enter the XM instrument that should be mapped to another PSG voice\n"
        "(decimal, 1-256)? ";
    const std::string voiceLines =
        "Enter the PSG voice you want to use for this instrument\n"
        "(decimal, 0-255, high values are probably unused)? ";
    // Three things are tried in turn: the limits, with instrument 256 given voice 255 after -1 and
    // 256 are refused; voice 0 for instrument 1; and instrument 7 set to 4 and then to 9, where
    // the later value stays.
    ScriptedRun script({"y", "0", "257", "256", "-1", "256", "255", "y", "1", "0", "y", "7", "4",
                        "y", "7", "9", "n"});
    setChannels(script.state(), false, 1, "N");
    buildSoundMaps(script.run());
    EXPECT_EQ(script.screen(),
              "Every instrument in the XM PSG channels is defaulted to PSG voice 0\n"
              "Do you wish to map instruments to different PSG voices (Y-N)? y\n" +
                  instrumentLines + "0\n" + instrumentLines + "257\n" + instrumentLines + "256\n" +
                  voiceLines + "-1\n" + voiceLines + "256\n" + voiceLines + "255\n" +
                  "Do you want to assign other PSG voices (Y/N)? y\n" + instrumentLines + "1\n" +
                  voiceLines + "0\n" +
                  "Do you want to assign other PSG voices (Y/N)? y\n" + instrumentLines + "7\n" +
                  voiceLines + "4\n" +
                  "Do you want to assign other PSG voices (Y/N)? y\n" + instrumentLines + "7\n" +
                  voiceLines + "9\n" +
                  "Do you want to assign other PSG voices (Y/N)? n\n");
    // Instrument 1 needs no patch, because the voice 0 it was given equals the default.
    std::vector<std::uint8_t> expected = filled(256, 0);
    expected[7 - 1] = 9;
    expected[256 - 1] = 255;
    EXPECT_EQ(script.state().psgVoiceMap.bytes(), expected);
}

}  // namespace
}  // namespace smpsforge
