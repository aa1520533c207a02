// Whole conversions through the real binary: a fixture module and voice
// library in a fresh directory, the whole dialogue typed from a setup (or
// from a script, where the run ends early), and the song file compared byte
// by byte with the bytes the conversion rules give for it.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "run/conversion_setup.h"
#include "support/byte_strings.h"
#include "support/binary_harness.h"
#include "support/golden_songs.h"
#include "support/xm_writer.h"

namespace smpsforge {
namespace {

using testing::BinaryHarness;
using testing::BinaryResult;
using testing::joined;
using testing::keyOff;
using testing::libraryVoice;
using testing::readFile;
using testing::sameBytes;
using testing::writeFile;
using testing::XmModule;
using testing::XmPattern;
using Bytes = std::vector<std::uint8_t>;
using Layout = ConversionSetup::DacLayout;

constexpr char moduleName[] = "song.xm";
constexpr char songName[] = "song.bin";
constexpr char libraryName[] = "library.voc";
constexpr char pressEnter[] = "";

XmModule moduleOf(int channels, std::vector<XmPattern> patterns, std::vector<std::uint8_t> orders,
                  int restart) {
    XmModule module;
    module.channels = channels;
    module.patterns = std::move(patterns);
    module.orders = std::move(orders);
    module.restart = restart;
    return module;
}

XmPattern patternOf(int rows) {
    XmPattern pattern;
    pattern.rows = rows;
    return pattern;
}

// A setup of the module and the library of these tests that loops and uses
// no channel; each test adds its channels, voices and maps.
ConversionSetup baseSetup() {
    ConversionSetup setup;
    setup.module = moduleName;
    setup.voiceLibrary = libraryName;
    return setup;
}

class SongFileEndToEnd : public ::testing::Test {
protected:
    void put(const XmModule& module) { module.writeTo(harness_.file(moduleName)); }
    void putLibrary() {
        writeFile(harness_.file(libraryName),
                  joined({libraryVoice(0), libraryVoice(1), libraryVoice(2), libraryVoice(3)}));
    }
    void putFile(const std::string& name, const Bytes& bytes) {
        writeFile(harness_.file(name), bytes);
    }
    Bytes fileBytes(const std::string& name) const { return readFile(harness_.file(name)); }

    BinaryResult convert(const ConversionSetup& setup) { return convert(answerLines(setup)); }
    BinaryResult convert(const std::vector<std::string>& answers) {
        before_ = harness_.dir().files();
        BinaryResult result = harness_.run(answers);
        EXPECT_FALSE(result.timedOut) << result.transcript;
        EXPECT_NE(result.transcript.find("Press [ENTER]"), std::string::npos) << result.transcript;
        return result;
    }

    // The run ended with the completion line, left the song with exactly
    // these bytes, and left nothing else behind.
    void expectSong(const BinaryResult& result, const Bytes& expected) {
        EXPECT_EQ(result.exitStatus, 0) << result.transcript;
        EXPECT_NE(result.transcript.find("song.bin created successfully!"), std::string::npos)
            << result.transcript;
        EXPECT_TRUE(sameBytes(fileBytes(songName), expected)) << result.transcript;
        std::set<std::string> expectedFiles = before_;
        expectedFiles.insert(songName);
        EXPECT_EQ(harness_.dir().files(), expectedFiles);
    }

    // The run was refused with this message; the directory holds what it
    // held before, an earlier song file among it, unchanged.
    void expectRefused(const BinaryResult& result, const std::string& message) {
        EXPECT_EQ(result.exitStatus, 1) << result.transcript;
        EXPECT_NE(result.transcript.find(message), std::string::npos) << result.transcript;
        EXPECT_EQ(result.transcript.find("created successfully"), std::string::npos);
        EXPECT_EQ(harness_.dir().files(), before_);
    }

private:
    BinaryHarness harness_;
    std::set<std::string> before_;
};

// Four channels, one pattern of 8 rows that loops from its start.
XmModule fourChannelModule() {
    XmPattern pattern = patternOf(8);
    pattern.note(0, 1, 49, 1).note(4, 1, 51, 1);        // FM1
    pattern.note(0, 2, 37, 2).note(6, 2, keyOff);       // FM2
    pattern.note(0, 3, 49, 1).note(2, 3, 49, 2).note(4, 3, 49, 2);  // noise
    pattern.note(0, 4, 49, 1).note(4, 4, 49, 2);        // drums, by instrument
    return moduleOf(4, {pattern}, {0}, 0);
}

TEST_F(SongFileEndToEnd, ASongWithoutAnyChannelIsElevenBytes) {
    put(moduleOf(1, {patternOf(4)}, {0}, 0));
    const BinaryResult result = convert(baseSetup());
    expectSong(result, testing::golden::songWithoutChannels());
}

TEST_F(SongFileEndToEnd, TwoFmChannelsNoiseAndDrumsFromTheFirstRow) {
    put(fourChannelModule());
    putLibrary();
    ConversionSetup setup = baseSetup();
    setup.drums = ConversionSetup::Drums{4, Layout::byInstrument, {{2, 130}}};
    setup.fm = {{1, 10, -1}, {2, 255, 128}};
    setup.noise = ConversionSetup::Noise{3, 0, {2}};  // instrument 2 the open hi-hat
    setup.voicePicks = {1, 0};  // song voices: library 1, then 0
    const BinaryResult result = convert(setup);

    expectSong(result, testing::golden::twoFmNoiseAndDrums());
}

TEST_F(SongFileEndToEnd, ALoopingSongWithAnIntroPutsEachIntroBeforeItsBody) {
    // Orders 0, 1, restart at position 1: the loop row is 4 of 8.
    XmPattern first = patternOf(4);
    XmPattern second = patternOf(4);
    first.note(0, 1, 49, 1).note(2, 2, 61, 1).note(0, 3, 36, 1);
    second.note(0, 1, 51, 1).note(1, 2, 63, 1).note(0, 3, 38, 1);
    put(moduleOf(3, {first, second}, {0, 1}, 1));
    putLibrary();
    ConversionSetup setup = baseSetup();
    setup.drums = ConversionSetup::Drums{3, Layout::byNote, {{38, 131}}};
    setup.fm = {{1, 100, 0}};
    setup.psg = {{2, 50, -12}};  // its voices stay 0
    setup.voicePicks = {2};
    const BinaryResult result = convert(setup);

    expectSong(result, testing::golden::loopWithIntro());
}

TEST_F(SongFileEndToEnd, ASongThatDoesNotLoopEndsEveryTrackWithTheStop) {
    XmPattern first = patternOf(4);
    XmPattern second = patternOf(4);
    first.note(2, 1, 49, 1);
    second.note(1, 1, keyOff);
    put(moduleOf(1, {first, second}, {0, 1}, 1));
    putLibrary();
    ConversionSetup setup = baseSetup();
    setup.loop = false;
    setup.fm = {{1, 127, 12}};
    setup.voicePicks = {3};
    const BinaryResult result = convert(setup);

    expectSong(result, testing::golden::withoutLoop());
}

TEST_F(SongFileEndToEnd, TwoFmChannelsFromOneXmChannelEachPointToTheirOwnCopy) {
    XmPattern pattern = patternOf(4);
    pattern.note(0, 1, 49, 1);
    put(moduleOf(2, {pattern}, {0}, 0));
    putLibrary();
    ConversionSetup setup = baseSetup();
    setup.fm = {{1, 1, 0}, {1, 2, 0}};  // FM1 and FM2 both on XM channel 1
    setup.voicePicks = {0};
    const BinaryResult result = convert(setup);

    expectSong(result, testing::golden::oneXmChannelOnTwoFm());
}

TEST_F(SongFileEndToEnd, AVoicePickedTwiceIsCarriedTwice) {
    XmPattern pattern = patternOf(6);
    pattern.note(0, 1, 49, 1).note(2, 1, 49, 2).note(4, 1, 49, 3);
    put(moduleOf(1, {pattern}, {0}, 0));
    putLibrary();
    ConversionSetup setup = baseSetup();
    setup.fm = {{1, 0, 0}};
    setup.voicePicks = {2, 2, 0};
    const BinaryResult result = convert(setup);

    expectSong(result, testing::golden::voicePickedTwice());
}

TEST_F(SongFileEndToEnd, AnEarlierSongFileIsReplacedNotAppendedTo) {
    put(moduleOf(1, {patternOf(4)}, {0}, 0));
    putFile(songName, Bytes(300, 0x5A));
    const BinaryResult result = convert(baseSetup());
    expectSong(result, testing::golden::songWithoutChannels());
}

// With no FM channel the voice stage never runs; a voice file lying in the
// directory from elsewhere is not the song's.
TEST_F(SongFileEndToEnd, AVoiceFileFromElsewhereIsNeitherAppendedNorRemoved) {
    put(moduleOf(1, {patternOf(4)}, {0}, 0));
    const Bytes stray(75, 0x66);
    putFile("VOICES.TMP", stray);
    putFile("notes.tmp", {0x01});
    const BinaryResult result = convert(baseSetup());
    expectSong(result, testing::golden::songWithoutChannels());
    EXPECT_EQ(fileBytes("VOICES.TMP"), stray);
}

TEST_F(SongFileEndToEnd, AChannelConflictLeavesAnEarlierSongFileAsItWas) {
    XmPattern pattern = patternOf(4);
    pattern.note(0, 1, 49, 1);
    put(moduleOf(2, {pattern}, {0}, 0));
    const Bytes earlier(40, 0x3C);
    putFile(songName, earlier);
    const BinaryResult result = convert({
        moduleName, "Y", "Y", "1", "0", "1", "1",  // drums and FM1 both on channel 1
        pressEnter,
    });
    expectRefused(result, "FM1 and drums both on channel 1");
    EXPECT_EQ(fileBytes(songName), earlier);
}

TEST_F(SongFileEndToEnd, ADacNoteLongerThan127LeavesAnEarlierSongFileAsItWas) {
    XmPattern pattern = patternOf(130);
    pattern.note(0, 1, 49, 1);
    put(moduleOf(1, {pattern}, {0}, 0));
    const Bytes earlier(40, 0x3C);
    putFile(songName, earlier);
    ConversionSetup setup = baseSetup();
    setup.drums = ConversionSetup::Drums{1, Layout::byInstrument, {}};  // drums only
    const BinaryResult result = convert(setup);
    expectRefused(result, "There is a note longer than 127 on the DAC channel.");
    EXPECT_EQ(fileBytes(songName), earlier);
}

// Each way into the exit routine shows its own line right before "Press
// [ENTER]", and the run leaves nothing of its own behind.
TEST(ExitRoutineEndToEnd, EveryWayInShowsItsLineThenPressEnter) {
    const struct {
        const char* way;
        std::vector<std::string> answers;
        std::string lastLine;
        bool songWritten;
    } cases[] = {
        {"missing module", {"nothing.xm", pressEnter}, "File doesn't exist", false},
        {"not a module", {"notes.txt", pressEnter}, "File isn't a valid XM", false},
        {"channel conflict",
         {moduleName, "Y", "N", "1", "1", "N", "1", "1", pressEnter},
         "Channel 1 used for both FM and PSG (not allowed yet)", false},
        {"missing voice library",
         {moduleName, "Y", "N", "1", "0", "1", "nothing.voc", pressEnter},
         "The voice library doesn't exist", false},
        {"DAC note too long",
         {moduleName, "Y", "Y", "0", "0", "1", "2", "N", pressEnter},
         "There is a note longer than 127 on the DAC channel.", false},
        {"song file cannot be created",
         {moduleName, "Y", "N", "0", "0", pressEnter},
         "Some kind of unexpected error happened. Say these numbers to Brevak: 75 6", false},
        {"normal end", {moduleName, "Y", "N", "0", "0", pressEnter},
         "song.bin created successfully!", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        BinaryHarness harness;
        XmPattern pattern = patternOf(200);
        pattern.note(0, 1, 49, 1);
        moduleOf(1, {pattern}, {0}, 0).writeTo(harness.file(moduleName));
        writeFile(harness.file("notes.txt"), {'h', 'i'});
        // A directory in the song file's way cannot be removed or created.
        if (std::string(c.way) == "song file cannot be created") {
            std::filesystem::create_directory(harness.file(songName));
        }
        std::set<std::string> expectedFiles = harness.dir().files();
        if (c.songWritten) expectedFiles.insert(songName);

        const BinaryResult result = harness.run(c.answers);

        EXPECT_EQ(result.exitStatus, c.songWritten ? 0 : 1);
        EXPECT_NE(result.transcript.find(c.lastLine + "\nPress [ENTER]\n"), std::string::npos)
            << result.transcript;
        EXPECT_EQ(harness.dir().files(), expectedFiles);
    }
}

}  // namespace
}  // namespace smpsforge
