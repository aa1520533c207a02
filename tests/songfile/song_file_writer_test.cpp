#include "songfile/song_file_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/failure.h"
#include "core/temp_names.h"
#include "support/byte_strings.h"
#include "support/file_size_limit.h"
#include "support/scripted_run.h"
#include "support/temp_dir.h"
#include "support/xm_writer.h"

namespace smpsforge {
namespace {

using testing::InTempDir;
using testing::joined;
using testing::readFile;
using testing::sameBytes;
using testing::ScriptedConsole;
using testing::writeFile;
using Bytes = std::vector<std::uint8_t>;

constexpr char songName[] = "song.bin";
constexpr char completionLine[] = "song.bin created successfully!\n";

std::string volumeFm(int i) { return "Volume for FM" + std::to_string(i) + " (decimal, 0-255)? "; }
std::string transposeFm(int i) {
    return "Transpose FM" + std::to_string(i) + " by X semitones (decimal, -127..0..+128)? ";
}
std::string volumePsg(int j) { return "Volume for PSG" + std::to_string(j) + " (decimal, 0-255)? "; }
std::string transposePsg(int j) {
    return "Transpose PSG" + std::to_string(j) + " by X semitones (decimal, -127..0..+128)? ";
}
const std::string volumeNoise = "Volume for the PSG noise (decimal, 0-255)? ";

Bytes filled(std::size_t size, std::uint8_t value) { return Bytes(size, value); }

// The song file stage alone, in a fresh current directory, with the state
// that the earlier stages would have left filled in by each test.
class SongFileStage : public ::testing::Test {
protected:
    void SetUp() override {
        state().outputName = songName;
        state().hasDrums = false;
    }

    ConversionState& state() { return run_.state; }
    RunFiles& files() { return run_.files; }

    void useFm(std::vector<std::int16_t> channels) {
        state().fmCount = static_cast<std::int16_t>(channels.size());
        state().fmChannels = std::move(channels);
    }
    void usePsg(std::vector<std::int16_t> channels, bool lastIsNoise) {
        state().psgCount = static_cast<std::int16_t>(channels.size());
        state().psgChannels = std::move(channels);
        state().hasNoiseChannel = lastIsNoise;
    }
    void useDrums(std::int16_t channel) {
        state().hasDrums = true;
        state().drumChannel = channel;
    }
    void writeTrack(int channel, const Bytes& body, const Bytes& intro = {}) {
        files().write(trackBodyFileName(channel), body);
        if (!intro.empty()) files().write(trackIntroFileName(channel), intro);
    }

    // Runs the stage with these typed answers.
    void convert(std::vector<std::string> answers) {
        scripted_.answerAnew(std::move(answers));
        writeSongFile(run_);
    }
    // Runs the stage expecting it to fail; gives the error code.
    int failingCode(std::vector<std::string> answers = {}) {
        try {
            convert(std::move(answers));
        } catch (const Failure& failure) {
            return failure.code();
        }
        ADD_FAILURE() << "the stage did not fail";
        return -1;
    }

    Bytes song() const { return readFile(songName); }
    // The song as far as a failed stage wrote it, under its temporary name.
    Bytes unfinishedSong() const { return readFile(RunFiles::replacementNameFor(songName)); }
    const ScriptedConsole& console() const { return scripted_.console(); }

private:
    InTempDir dir_;
    testing::ScriptedRun scripted_;
    smpsforge::Run& run_ = scripted_.run();
};

TEST_F(SongFileStage, WithoutChannelsAsksNothingAndWritesTheElevenByteSong) {
    convert({});
    EXPECT_TRUE(sameBytes(song(), {0x00, 0x0B, 0x01, 0x00, 0x03, 0x02, 0x00, 0x0A, 0x00, 0x00,
                                       0xF2}));
    EXPECT_EQ(console().screen(), completionLine);
    EXPECT_EQ(console().colouredScreen(), std::string("<14/0>") + completionLine);
}

TEST_F(SongFileStage, TwoFmNoiseAndDrumsWithoutIntroLayOutHeaderTracksAndVoices) {
    useFm({1, 2});
    usePsg({3}, /*lastIsNoise=*/true);
    useDrums(4);
    const Bytes voices = joined({filled(25, 0x51), filled(25, 0x52)});
    writeTrack(1, {0x11, 0x12}, /*intro=*/{0xEE});  // LoopRow 0: no intro is ever read
    writeTrack(2, {0x21, 0x22, 0x23}, {0xEE});
    writeTrack(3, {0x31}, {0xEE});
    writeTrack(4, {0x41, 0x42}, {0xEE});
    files().write(songVoiceFileName(), voices);

    convert({"10", "-1", "255", "128", "7"});

    const Bytes expected = joined({
        {0x00, 0x20,                     //  0: voices at 32
         0x03, 0x01, 0x03, 0x02,         //  2: 2 FM + DAC, 1 PSG, timing
         0x00, 0x1E, 0x00, 0x00,         //  6: DAC at 30
         0x00, 0x18, 0xFF, 0x0A,         // 10: FM1 at 24, transpose -1, volume 10
         0x00, 0x1A, 0x80, 0xFF,         // 14: FM2 at 26, transpose +128, volume 255
         0x00, 0x1D, 0x23, 0x07, 0, 0},  // 18: noise at 29, 23h, volume 7
        {0x11, 0x12},                    // 24: FM1 track
        {0x21, 0x22, 0x23},              // 26: FM2 track
        {0x31},                          // 29: noise track
        {0x41, 0x42},                    // 30: DAC track
        voices,                          // 32: the two voices
    });
    EXPECT_TRUE(sameBytes(song(), expected));
    EXPECT_EQ(console().screen(), volumeFm(1) + "10\n" + transposeFm(1) + "-1\n" + volumeFm(2) +
                                      "255\n" + transposeFm(2) + "128\n" + volumeNoise + "7\n" +
                                      completionLine);
}

TEST_F(SongFileStage, WithALoopRowEveryChannelIsItsIntroFollowedByItsBody) {
    state().loopRow = 4;
    useFm({2});
    usePsg({1}, /*lastIsNoise=*/false);
    useDrums(3);
    writeTrack(1, {0x1B}, /*intro=*/{0x1A, 0x1A});
    writeTrack(2, {0x2B, 0x2B}, {0x2A});
    writeTrack(3, {0x3B}, {0x3A});

    convert({"1", "2", "3", "-4"});

    const Bytes expected = {
        0x00, 0x1C, 0x02, 0x01, 0x03, 0x02,  //  0: no voices: the pointer is the length, 28
        0x00, 0x1A, 0x00, 0x00,              //  6: DAC at 26
        0x00, 0x14, 0x02, 0x01,              // 10: FM1 at 20
        0x00, 0x17, 0xFC, 0x03, 0x00, 0x00,  // 14: PSG1 at 23, transpose -4, volume 3
        0x2A, 0x2B, 0x2B,                    // 20: FM1 = XM channel 2, intro then body
        0x1A, 0x1A, 0x1B,                    // 23: PSG1 = XM channel 1
        0x3A, 0x3B,                          // 26: DAC = XM channel 3
    };
    EXPECT_TRUE(sameBytes(song(), expected));
    EXPECT_EQ(console().screen(), volumeFm(1) + "1\n" + transposeFm(1) + "2\n" + volumePsg(1) +
                                      "3\n" + transposePsg(1) + "-4\n" + completionLine);
}

TEST_F(SongFileStage, AnXmChannelUsedTwiceIsCopiedTwiceWithAPointerToEachCopy) {
    useFm({1, 1});
    usePsg({2, 2}, /*lastIsNoise=*/false);
    writeTrack(1, {0xA1, 0xA2});
    writeTrack(2, {0xB1});

    convert({"0", "0", "0", "0", "0", "0", "0", "0"});

    // Header 10 + 2 * 4 + 2 * 6 = 30 bytes.
    const Bytes expected = {
        0x00, 0x25, 0x03, 0x02, 0x03, 0x02,  //  0: no voices: pointer 37 = length
        0x00, 0x24, 0x00, 0x00,              //  6: DAC at 36
        0x00, 0x1E, 0x00, 0x00,              // 10: FM1 at 30
        0x00, 0x20, 0x00, 0x00,              // 14: FM2 at 32
        0x00, 0x22, 0x00, 0x00, 0x00, 0x00,  // 18: PSG1 at 34
        0x00, 0x23, 0x00, 0x00, 0x00, 0x00,  // 24: PSG2 at 35
        0xA1, 0xA2, 0xA1, 0xA2,              // 30: XM channel 1 twice
        0xB1, 0xB1,                          // 34: XM channel 2 twice
        0xF2,                                // 36: no drums: the stop command
    };
    EXPECT_TRUE(sameBytes(song(), expected));
}

TEST_F(SongFileStage, OutOfRangeAnswersAskTheWholeQuestionAgain) {
    useFm({1});
    convert({"-1", "256", "255", "-128", "129", "-127"});

    EXPECT_EQ(song().at(12), 0x81);  // FM1 transposition
    EXPECT_EQ(song().at(13), 0xFF);  // FM1 volume
    EXPECT_EQ(console().screen(), volumeFm(1) + "-1\n" + volumeFm(1) + "256\n" + volumeFm(1) +
                                      "255\n" + transposeFm(1) + "-128\n" + transposeFm(1) +
                                      "129\n" + transposeFm(1) + "-127\n" + completionLine);
}

TEST_F(SongFileStage, ARefusedLineShowsOnlyThePromptMarkAfterALeadIn) {
    useFm({1});
    usePsg({2}, /*lastIsNoise=*/true);
    convert({"loud", "9", "3,4", "0", "x", "5"});

    // A question with a computed number is a lead-in: only "? " comes again.
    // The noise volume is fixed text, its own prompt, and is shown whole.
    EXPECT_EQ(console().screen(), volumeFm(1) + "loud\nRedo from start\n? 9\n" + transposeFm(1) +
                                      "3,4\nRedo from start\n? 0\n" + volumeNoise +
                                      "x\nRedo from start\n" + volumeNoise + "5\n" +
                                      completionLine);
    EXPECT_EQ(song().at(13), 9);
    EXPECT_EQ(song().at(17), 5);  // noise volume, after its 23h
}

TEST_F(SongFileStage, TranspositionsAreStoredAsTheirByte) {
    const struct {
        const char* typed;
        std::uint8_t stored;
    } cases[] = {{"0", 0x00}, {"1", 0x01}, {"128", 0x80}, {"-1", 0xFF}, {"-127", 0x81}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        useFm({1});
        usePsg({1}, /*lastIsNoise=*/false);
        convert({"0", c.typed, "0", c.typed});
        EXPECT_EQ(song().at(12), c.stored);  // FM1
        EXPECT_EQ(song().at(16), c.stored);  // PSG1
    }
}

TEST_F(SongFileStage, EveryMelodicPsgChannelIsAskedBothAndOnlyTheNoiseChannelIsNot) {
    for (const bool lastIsNoise : {false, true}) {
        SCOPED_TRACE(lastIsNoise ? "with noise" : "without noise");
        usePsg({1, 2, 3}, lastIsNoise);
        std::vector<std::string> answers = {"11", "1", "22", "2", "33"};
        std::string expectedScreen = volumePsg(1) + "11\n" + transposePsg(1) + "1\n" +
                                     volumePsg(2) + "22\n" + transposePsg(2) + "2\n";
        if (lastIsNoise) {
            expectedScreen += volumeNoise + "33\n";
        } else {
            answers.push_back("3");
            expectedScreen += volumePsg(3) + "33\n" + transposePsg(3) + "3\n";
        }
        convert(answers);

        EXPECT_EQ(console().screen(), expectedScreen + completionLine);
        const Bytes bytes = song();
        ASSERT_EQ(bytes.size(), 10u + 18u + 1u);
        // PSG3's entry at 22; no track was written, so every piece starts at 28.
        const Bytes lastEntry(bytes.begin() + 22, bytes.begin() + 28);
        EXPECT_EQ(lastEntry, (Bytes{0x00, 0x1C, std::uint8_t(lastIsNoise ? 0x23 : 0x03), 33, 0x00, 0x00}));
    }
}

TEST_F(SongFileStage, VoicesThatThisRunWroteFollowTheDacTrack) {
    useFm({1});
    writeTrack(1, {0x90});
    const Bytes voices = joined({filled(25, 0x01), filled(25, 0x02), filled(25, 0x01)});
    files().write(songVoiceFileName(), voices);

    convert({"0", "0"});

    const Bytes bytes = song();
    ASSERT_EQ(bytes.size(), 14u + 1u + 1u + 75u);
    EXPECT_EQ((Bytes{bytes[0], bytes[1]}), (Bytes{0x00, 0x10}));  // voices at 16
    EXPECT_EQ(Bytes(bytes.begin() + 16, bytes.end()), voices);
}

// A voice file lying in the directory from elsewhere is not this song's: with
// no FM channel the voice stage never ran, so nothing is appended, and the
// file is not this run's to remove.
TEST_F(SongFileStage, AVoiceFileThisRunDidNotWriteIsNeitherAppendedNorRemoved) {
    const Bytes stray = filled(50, 0x77);
    writeFile(songVoiceFileName(), stray);
    writeFile("voices.tmp", stray);

    convert({});
    files().removeAll();  // what the exit routine does

    const Bytes bytes = song();
    EXPECT_EQ(bytes.size(), 11u);
    EXPECT_EQ((Bytes{bytes.at(0), bytes.at(1)}), (Bytes{0x00, 0x0B}));  // the length
    EXPECT_EQ(readFile(songVoiceFileName()), stray);
    EXPECT_EQ(readFile("voices.tmp"), stray);
}

TEST_F(SongFileStage, TrackFilesThatDoNotExistCountAsEmpty) {
    state().loopRow = 8;
    useFm({5});
    convert({"0", "0"});
    // FM1, the DAC track and the voices all start right after the header.
    EXPECT_TRUE(sameBytes(song(), {0x00, 0x0F, 0x02, 0x00, 0x03, 0x02, 0x00, 0x0E, 0x00,
                                       0x00, 0x00, 0x0E, 0x00, 0x00, 0xF2}));
}

TEST_F(SongFileStage, AnEarlierSongFileIsReplacedAndNeverRemovedAsATemporaryFile) {
    writeFile(songName, filled(200, 0x55));
    convert({});
    files().removeAll();
    EXPECT_EQ(song().size(), 11u);
    EXPECT_FALSE(files().wrote(songName));
}

TEST_F(SongFileStage, TheLastPieceMayStartAtTheHighestSixteenBitOffset) {
    useDrums(1);
    writeTrack(1, filled(32767 - 10, 0x42));  // the voices then start at 32767
    convert({});
    const Bytes bytes = song();
    ASSERT_EQ(bytes.size(), 32767u);
    EXPECT_EQ((Bytes{bytes[0], bytes[1], bytes[6], bytes[7]}), (Bytes{0x7F, 0xFF, 0x00, 0x0A}));
}

TEST_F(SongFileStage, APieceStartingAt32768StopsWithCode5BeforeTheSongIsInPlace) {
    useDrums(1);
    writeTrack(1, filled(32768 - 10, 0x42));
    EXPECT_EQ(failingCode(), error_code::illegalFunctionCall);
    EXPECT_EQ(state().step.location(), 11);  // the voices
    EXPECT_FALSE(std::filesystem::exists(songName));
    const Bytes bytes = unfinishedSong();
    ASSERT_EQ(bytes.size(), 32768u);
    // The DAC pointer was filled in; the voice pointer never was.
    EXPECT_EQ((Bytes{bytes[0], bytes[1], bytes[6], bytes[7]}), (Bytes{'V', '!', 0x00, 0x0A}));
}

TEST_F(SongFileStage, ATemporaryFileOf32768BytesStopsWithCode5) {
    const struct {
        const char* what;
        std::string name;
        bool loops;
    } cases[] = {{"track body", trackBodyFileName(1), false},
                 {"track intro", trackIntroFileName(1), true},
                 {"voice file", songVoiceFileName(), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        state().loopRow = c.loops ? 1 : 0;
        useFm({1});
        writeTrack(1, {0x01}, {0x02});
        files().write(songVoiceFileName(), {});
        files().write(c.name, filled(32768, 0x00));
        EXPECT_EQ(failingCode({"0", "0"}), error_code::illegalFunctionCall);
    }
}

TEST_F(SongFileStage, AFailureLeavesThePlaceholdersOfThePiecesNotYetWritten) {
    useFm({1});
    usePsg({2}, /*lastIsNoise=*/false);
    writeTrack(1, {0x81, 0x02});
    writeTrack(2, filled(32768, 0x00));

    EXPECT_EQ(failingCode({"4", "0", "5", "0"}), error_code::illegalFunctionCall);
    EXPECT_FALSE(std::filesystem::exists(songName));

    const Bytes expected = {
        'V', '!', 0x02, 0x01, 0x03, 0x02,  //  0
        'D', '!', 0x00, 0x00,              //  6
        0x00, 0x14, 0x00, 0x04,            // 10: FM1 at 20, filled in at once
        'P', '!', 0x00, 0x05, 0x00, 0x00,  // 14: PSG1 never written
        0x81, 0x02,                        // 20: FM1 track
    };
    EXPECT_TRUE(sameBytes(unfinishedSong(), expected));
}

TEST_F(SongFileStage, AShortWriteIsDiskFullAndLeavesAnEarlierSongAsItWas) {
    writeFile(songName, filled(40, 0x3C));
    const std::string stop = testing::inChildWithFileSizeLimit(0, [&] {
        const int code = failingCode();
        return std::to_string(code) + " at " + std::to_string(state().step.location());
    });
    EXPECT_EQ(stop, "61 at 7");  // writing the header
    EXPECT_EQ(song(), filled(40, 0x3C));
}

TEST_F(SongFileStage, AChannelListShorterThanItsCountIsAFailureNotARead) {
    state().fmCount = 2;
    state().fmChannels = {1};
    EXPECT_EQ(failingCode({"0", "0", "0", "0"}), error_code::illegalFunctionCall);
}

}  // namespace
}  // namespace smpsforge
