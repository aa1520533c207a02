// Faults of the file system at every stage, through the real file layer: each
// ends in the exit routine with its error code and location number, the
// run's other temporary files removed and an earlier song file as it was
// (it is replaced only by a whole new song).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "run/conversion_setup.h"
#include "support/binary_harness.h"
#include "support/demo_song.h"

namespace smpsforge {
namespace {

using namespace smpsforge::testing;

const Bytes earlierSong = {'o', 'l', 'd'};

std::string numbersShown(const std::string& transcript) {
    const std::string lead = "Say these numbers to Brevak: ";
    const std::size_t at = transcript.find(lead);
    if (at == std::string::npos) return "(no error message)";
    std::string numbers =
        transcript.substr(at + lead.size(), transcript.find('\n', at) - at - lead.size());
    // A terminal ends its lines with a carriage return too.
    if (!numbers.empty() && numbers.back() == '\r') numbers.pop_back();
    return numbers;
}

// A fresh run directory with the module, the voice library and an earlier
// song file in place.
void prepare(const BinaryHarness& harness) {
    fourChannelSong().writeTo(harness.file("song.xm"));
    writeFile(harness.file("voices.lib"), twoVoiceLibrary());
    writeFile(harness.file("song.bin"), earlierSong);
}

const std::set<std::string> userFiles = {"song.xm", "voices.lib", "song.bin"};

// Channel 1's intro a voice change and a note on each of its 8 rows (25
// bytes), its body as in fourChannelSong() (12 bytes).
XmModule busyFirstIntro() {
    XmModule module = fourChannelSong();
    for (int row = 0; row < 8; ++row) {
        module.patterns[0].note(row, 1, static_cast<std::uint8_t>(49 + row),
                                static_cast<std::uint8_t>(1 + row % 2));
    }
    return module;
}

// Types the answers of `setup` on a terminal; when `question` shows, before
// the answer to `asked` is typed, the program's files may no longer grow
// past `limit` bytes.
BinaryHarness::TerminalResult runWithFileSizeLimitAt(const BinaryHarness& harness,
                                                     const ConversionSetup& setup, Asked asked,
                                                     const std::string& question,
                                                     long long limit) {
    const std::vector<std::string> answers = answerLines(setup);
    const std::size_t answerIndex = answerPosition(setup, asked);
    std::string before;
    std::string rest;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        (i < answerIndex ? before : rest) += answers[i] + "\r";
    }
    BinaryHarness::Keystrokes lowered{question, rest};
    lowered.fileSizeLimit = limit;
    return harness.runOnTerminal({{"XM file to read? ", before}, lowered});
}

struct FullDiskCase {
    const char* file;          // the temporary file whose writing finds the disk full
    XmModule module;
    Asked asked;               // the disk fills up at this question
    const char* question;
    long long limit;           // the room left on it
    const char* numbers;       // the error code and location number shown
};

TEST(FileFaults, AFullDiskAtEveryTemporaryFileShowsSixtyOneAndItsStep) {
    const std::string lastMapQuestion =
        "Do you wish to map instruments to different PSG voices (Y-N)? ";
    const FullDiskCase cases[] = {
        {"P0C1.tmp", fourChannelSong(), Asked::moduleFile, "XM file to read? ", 0, "61 704"},
        {"C1.tmp", fourChannelSong(), Asked::loop, "Do you want this song to loop (Y/N)? ", 0,
         "61 447"},
        {"VOICES.TMP", fourChannelSong(), Asked::voicePick, "Pick the voice you want (0-1)? ", 0,
         "61 14782"},
        {"BATMAN1.tmp", fourChannelSong(), Asked::mapPsgVoices, lastMapQuestion.c_str(), 0,
         "61 1720"},
        {"LOL1.tmp", busyFirstIntro(), Asked::mapPsgVoices, lastMapQuestion.c_str(), 16,
         "61 1730"},
    };
    for (const FullDiskCase& c : cases) {
        SCOPED_TRACE(c.file);
        BinaryHarness harness;
        prepare(harness);
        c.module.writeTo(harness.file("song.xm"));
        const Bytes module = readFile(harness.file("song.xm"));
        const auto result =
            runWithFileSizeLimitAt(harness, fourChannelSetup(), c.asked, c.question, c.limit);
        EXPECT_EQ(result.exitStatus, 1) << result.transcript;
        EXPECT_EQ(numbersShown(result.transcript), c.numbers) << result.transcript;
        EXPECT_EQ(harness.dir().files(), userFiles);
        EXPECT_EQ(readFile(harness.file("song.bin")), earlierSong);
        EXPECT_EQ(readFile(harness.file("song.xm")), module);
    }
}

TEST(FileFaults, AFullDiskWhileTheSongFileIsWrittenKeepsTheEarlierSong) {
    BinaryHarness harness;
    prepare(harness);
    // Every temporary file of this song is below 100 bytes; the song is 130.
    const BinaryResult result = harness.run(fourChannelAnswers(), RunOptions{60, 100});
    EXPECT_EQ(numbersShown(result.transcript), "61 11") << result.transcript;
    EXPECT_EQ(harness.dir().files(), userFiles) << "the unfinished song is removed";
    EXPECT_EQ(readFile(harness.file("song.bin")), earlierSong);
}

TEST(FileFaults, ACurrentDirectoryThatCannotBeWrittenShowsSeventy) {
    BinaryHarness harness;
    prepare(harness);
    // Root ignores permissions, so as root the program runs as nobody.
    ASSERT_EQ(chmod(harness.dir().path().c_str(), geteuid() == 0 ? 0755 : 0555), 0);
    RunOptions options;
    options.unprivileged = true;
    const BinaryResult result = harness.run(fourChannelAnswers(), options);
    chmod(harness.dir().path().c_str(), 0700);
    EXPECT_EQ(numbersShown(result.transcript), "70 704") << result.transcript;
    EXPECT_EQ(harness.dir().files(), userFiles);
}

TEST(FileFaults, AModuleNamedLikeATemporaryFileIsNeverEmptiedOrRemoved) {
    BinaryHarness harness;
    const Bytes module = fourChannelSong().bytes();
    writeFile(harness.file("C1.tmp"), module);
    writeFile(harness.file("voices.lib"), twoVoiceLibrary());
    const BinaryResult result = harness.run(fourChannelAnswers("C1.tmp"));
    EXPECT_TRUE(result.transcript.ends_with(
        "C1.tmp is the module: rename it, the converter needs that name for itself\n"
        "Press [ENTER]\n"))
        << result.transcript;
    EXPECT_EQ(harness.dir().files(), (std::set<std::string>{"C1.tmp", "voices.lib"}));
    EXPECT_EQ(readFile(harness.file("C1.tmp")), module);
}

// Answers the file question and the loop question, then acts behind the
// program's back at the drum question before typing the rest.
BinaryHarness::TerminalResult runWithActionAtTheDrumQuestion(const BinaryHarness& harness,
                                                             std::function<void()> action) {
    const std::vector<std::string> answers = fourChannelAnswers();
    std::string rest;
    const std::size_t drumQuestion = answerPosition(fourChannelSetup(), Asked::drumTrack);
    for (std::size_t i = drumQuestion; i + 1 < answers.size(); ++i) rest += answers[i] + "\r";
    return harness.runOnTerminal({{"XM file to read? ", "song.xm\rY\r"},
                                  {"Do you have a drum track (Y-N)? ", rest, std::move(action)},
                                  {"Press [ENTER]", "\r"}});
}

TEST(FileFaults, AStreamRemovedBehindTheProgramsBackIsAMissingFile) {
    BinaryHarness harness;
    prepare(harness);
    const auto result = runWithActionAtTheDrumQuestion(
        harness, [&] { std::filesystem::remove(harness.file("C1.tmp")); });
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(numbersShown(result.transcript), "53 1710") << result.transcript;
    EXPECT_EQ(harness.dir().files(), userFiles);
    EXPECT_EQ(readFile(harness.file("song.bin")), earlierSong);
}

TEST(FileFaults, AStreamMadeUnreadableBehindTheProgramsBackIsAnAccessError) {
    BinaryHarness harness;
    prepare(harness);
    // A directory in the stream's place cannot be read as a file, root or not.
    const auto result = runWithActionAtTheDrumQuestion(harness, [&] {
        std::filesystem::remove(harness.file("C2.tmp"));
        std::filesystem::create_directory(harness.file("C2.tmp"));
    });
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(numbersShown(result.transcript), "75 1710") << result.transcript;
    std::set<std::string> left = userFiles;
    left.insert("C2.tmp");  // not the run's file any more, so it stays
    EXPECT_EQ(harness.dir().files(), left);
}

}  // namespace
}  // namespace smpsforge
