// Faults of the file system at every stage, through the real file layer: each
// ends in the exit routine with its error code and location number, the
// run's other temporary files removed and an earlier song file as it was
// (the song file itself is replaced only once its stage has begun).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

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

struct FullDiskCase {
    const char* file;     // the temporary file that leads to a full disk
    const char* numbers;  // the error code and location number shown
};

TEST(FileFaults, AFullDiskAtEveryTemporaryFileShowsSixtyOneAndItsStep) {
    const FullDiskCase cases[] = {
        {"P0C1.tmp", "61 704"},     // pattern-channel files
        {"C1.tmp", "61 447"},       // channel streams
        {"VOICES.TMP", "61 14782"}, // the song voice file, as a voice is added
        {"BATMAN1.tmp", "61 1720"}, // a track body
        {"LOL1.tmp", "61 1730"},    // a track intro
    };
    for (const FullDiskCase& c : cases) {
        SCOPED_TRACE(c.file);
        BinaryHarness harness;
        prepare(harness);
        std::filesystem::create_symlink("/dev/full", harness.file(c.file));
        const BinaryResult result = harness.run(fourChannelAnswers());
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(numbersShown(result.transcript), c.numbers) << result.transcript;
        EXPECT_TRUE(result.transcript.ends_with("Press [ENTER]\n"));
        EXPECT_EQ(harness.dir().files(), userFiles);
        EXPECT_EQ(readFile(harness.file("song.bin")), earlierSong);
    }
}

TEST(FileFaults, AFullDiskWhileTheSongFileIsWrittenKeepsWhatWasWritten) {
    BinaryHarness harness;
    prepare(harness);
    // Every temporary file of this song is below 100 bytes; the song is 130.
    const BinaryResult result = harness.run(fourChannelAnswers(), RunOptions{60, 100});
    EXPECT_EQ(numbersShown(result.transcript), "61 11") << result.transcript;
    EXPECT_EQ(harness.dir().files(), userFiles);
    const Bytes written = readFile(harness.file("song.bin"));
    EXPECT_EQ(written.size(), 100u) << "the song file stays as far as it was written";
    EXPECT_EQ(written[0], 'V') << "its voice pointer was never filled in";
    EXPECT_EQ(written[1], '!');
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
    EXPECT_EQ(numbersShown(result.transcript), "75 447") << result.transcript;
    EXPECT_EQ(harness.dir().files(), (std::set<std::string>{"C1.tmp", "voices.lib"}));
    EXPECT_EQ(readFile(harness.file("C1.tmp")), module);
}

// Answers the file question and the loop question, then acts behind the
// program's back at the drum question before typing the rest.
BinaryHarness::TerminalResult runWithActionAtTheDrumQuestion(const BinaryHarness& harness,
                                                             std::function<void()> action) {
    const std::vector<std::string> answers = fourChannelAnswers();
    std::string rest;
    for (std::size_t i = 2; i + 1 < answers.size(); ++i) rest += answers[i] + "\r";
    return harness.runOnTerminal({{"XM file to read? ", "song.xm\rY\r"},
                                  {"Do you have a drum track (Y-N)? ", rest, std::move(action)},
                                  {"Press [ENTER]", "\r"}});
}

TEST(FileFaults, AStreamRemovedBehindTheProgramsBackIsAMissingFile) {
    BinaryHarness harness;
    prepare(harness);
    const auto result = runWithActionAtTheDrumQuestion(
        harness, [&] { std::filesystem::remove(harness.file("C1.tmp")); });
    EXPECT_EQ(result.exitStatus, 0);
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
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(numbersShown(result.transcript), "75 1710") << result.transcript;
    std::set<std::string> left = userFiles;
    left.insert("C2.tmp");  // not the run's file any more, so it stays
    EXPECT_EQ(harness.dir().files(), left);
}

}  // namespace
}  // namespace smpsforge
