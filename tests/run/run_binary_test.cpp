// The real binary, run in a fresh directory with scripted answers: what the
// screen shows and which files are left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "run/conversion_setup.h"
#include "support/binary_harness.h"
#include "support/xm_writer.h"

namespace smpsforge {
namespace {

using testing::BinaryHarness;
using testing::BinaryResult;
using testing::XmModule;

bool shows(const BinaryResult& result, const std::string& text) {
    return result.transcript.find(text) != std::string::npos;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Answers for a module with no channel used: loop, no drums, no FM, no PSG.
std::vector<std::string> nothingUsed() {
    ConversionSetup setup;
    setup.module = "song.xm";
    return answerLines(setup);
}

TEST(RunBinary, AMissingFileIsRefusedAndNothingIsCreated) {
    BinaryHarness harness;
    const BinaryResult result = harness.run({"nosuch.xm", ""});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_TRUE(endsWith(result.transcript,
                         "XM file to read? nosuch.xm\nFile doesn't exist\nPress [ENTER]\n"))
        << result.transcript;
    EXPECT_TRUE(harness.dir().files().empty());
}

TEST(RunBinary, AFileThatIsNoXmModuleIsRefusedBeforeAnyTemporaryFile) {
    BinaryHarness harness;
    XmModule module;
    module.identification = "extended module: ";
    module.writeTo(harness.file("song.xm"));
    const BinaryResult result = harness.run({"song.xm", ""});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_TRUE(endsWith(result.transcript, "File isn't a valid XM\nPress [ENTER]\n"))
        << result.transcript;
    EXPECT_EQ(harness.dir().files(), std::set<std::string>{"song.xm"});
}

TEST(RunBinary, ANameOfOneOrTwoCharactersStopsWithFiveAndZero) {
    for (const std::string name : {"a", "ab"}) {
        BinaryHarness harness;
        XmModule().writeTo(harness.file(name));
        const BinaryResult result = harness.run({name, ""});
        EXPECT_TRUE(shows(result,
                          "Some kind of unexpected error happened. Say these numbers to Brevak: 5 0\n"
                          "Press [ENTER]\n"))
            << result.transcript;
        EXPECT_EQ(harness.dir().files(), std::set<std::string>{name});
    }
}

TEST(RunBinary, AFullDiskWhilePatternChannelFilesAreWrittenShowsSixtyOneAtSevenOFour) {
    BinaryHarness harness;
    XmModule().writeTo(harness.file("song.xm"));
    // No room for the first pattern-channel file, 64 rows of 5 bytes.
    testing::RunOptions options;
    options.fileSizeLimit = 64 * 5 - 1;
    const BinaryResult result = harness.run({"song.xm", ""}, options);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_TRUE(endsWith(result.transcript,
                         "Say these numbers to Brevak: 61 704\nPress [ENTER]\n"))
        << result.transcript;
    EXPECT_EQ(harness.dir().files(), std::set<std::string>{"song.xm"});
}

TEST(RunBinary, ASuccessfulRunLeavesOnlyTheSongAndTheFilesThatWereThere) {
    BinaryHarness harness;
    XmModule().writeTo(harness.file("song.xm"));
    testing::writeFile(harness.file("notes.tmp"), {'k', 'e', 'e', 'p'});
    const BinaryResult result = harness.run(nothingUsed());
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(endsWith(result.transcript, "song.bin created successfully!\nPress [ENTER]\n"))
        << result.transcript;
    EXPECT_EQ(harness.dir().files(), (std::set<std::string>{"song.xm", "notes.tmp", "song.bin"}));
    EXPECT_EQ(testing::readFile(harness.file("notes.tmp")), (testing::Bytes{'k', 'e', 'e', 'p'}));
}

TEST(RunBinary, InputThatEndsAtAQuestionEndsTheRunCleanly) {
    BinaryHarness harness;
    XmModule().writeTo(harness.file("song.xm"));
    const BinaryResult result = harness.run({"song.xm"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_FALSE(result.timedOut);
    EXPECT_TRUE(endsWith(result.transcript, "Do you want this song to loop (Y/N)? \nPress [ENTER]\n"))
        << result.transcript;
    EXPECT_EQ(harness.dir().files(), std::set<std::string>{"song.xm"});
}

// The exit status tells a written song (0) from every stop (1), whatever
// the screen shows: a refusal, an unexpected error, or answers that end
// before the dialogue does. The end of input at the key wait itself, once
// the song is written, changes nothing.
TEST(RunBinary, TheExitStatusIsZeroOnlyWhenTheSongIsWritten) {
    // Drums and FM 1 both on channel 1.
    const std::vector<std::string> conflict = {"song.xm", "Y", "Y", "1", "0", "1", "1", ""};
    const std::vector<std::string> song = nothingUsed();
    struct Case {
        const char* ending;
        std::string moduleName;
        std::vector<std::string> answers;
        int exitStatus;
        std::string lastLines;
        std::set<std::string> filesAfter;
    };
    const std::vector<Case> cases = {
        {"the song", "song.xm", song, 0, "song.bin created successfully!\nPress [ENTER]\n",
         {"song.xm", "song.bin"}},
        {"the song, input ending at the key wait", "song.xm",
         std::vector<std::string>(song.begin(), song.end() - 1), 0,
         "song.bin created successfully!\nPress [ENTER]\n", {"song.xm", "song.bin"}},
        {"a refusal at the start", "song.xm", {"nosuch.xm", ""}, 1,
         "File doesn't exist\nPress [ENTER]\n", {"song.xm"}},
        {"a refusal in the channel setup", "song.xm", conflict, 1,
         "FM1 and drums both on channel 1\nPress [ENTER]\n", {"song.xm"}},
        {"an unexpected error", "ab", {"ab", ""}, 1, "Brevak: 5 0\nPress [ENTER]\n", {"ab"}},
        {"input ending at a question", "song.xm", {"song.xm", "Y"}, 1,
         "Do you have a drum track (Y-N)? \nPress [ENTER]\n", {"song.xm"}},
        {"no input at all", "song.xm", {}, 1, "XM file to read? \nPress [ENTER]\n", {"song.xm"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ending);
        BinaryHarness harness;
        XmModule module;
        module.channels = 1;
        module.writeTo(harness.file(c.moduleName));
        const testing::Bytes moduleBytes = testing::readFile(harness.file(c.moduleName));
        const BinaryResult result = harness.run(c.answers);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitStatus, c.exitStatus) << result.transcript;
        EXPECT_TRUE(shows(result, c.lastLines)) << result.transcript;
        EXPECT_EQ(harness.dir().files(), c.filesAfter);
        EXPECT_EQ(testing::readFile(harness.file(c.moduleName)), moduleBytes);
    }
}

// A line longer than the console keeps (64 KiB) is an answer that cannot be
// right, whatever it starts with.
TEST(RunBinary, AnOverLongAnswerLineIsNeverTakenForAnAnswer) {
    const std::string blanks(70000, ' ');
    const struct {
        const char* question;
        std::vector<std::string> answers;
        std::string shownAfter;  // what the screen shows after the over-long line
        int exitStatus;
    } cases[] = {
        {"a file name", {"song.xm" + blanks, ""}, "File doesn't exist\nPress [ENTER]\n", 1},
        {"yes or no", {"song.xm", "Y" + blanks, "N", ""},
         "Do you want this song to loop (Y/N)? N\n", 1},
        {"a number", {"song.xm", "Y", "N", "1" + blanks, "0", "0", ""},
         "Redo from start\nHow many FM channels (0-6)? 0\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question);
        BinaryHarness harness;
        XmModule().writeTo(harness.file("song.xm"));
        const BinaryResult result = harness.run(c.answers);
        EXPECT_EQ(result.exitStatus, c.exitStatus);
        const std::size_t longLine = result.transcript.find(std::string(60000, ' '));
        ASSERT_NE(longLine, std::string::npos) << "the line is echoed as far as it was kept";
        const std::size_t lineEnd = result.transcript.find('\n', longLine);
        EXPECT_EQ(result.transcript.compare(lineEnd + 1, c.shownAfter.size(), c.shownAfter), 0)
            << result.transcript.substr(lineEnd + 1, 300);
    }
}

TEST(RunBinary, PipedAnswersAreEchoedAfterTheirPromptsWithoutColours) {
    BinaryHarness harness;
    XmModule().writeTo(harness.file("song.xm"));
    const BinaryResult result = harness.run({"song.xm", "maybe", "y"});
    EXPECT_TRUE(shows(result, "XM file to read? song.xm\n"
                              "Do you want this song to loop (Y/N)? maybe\n"
                              "Do you want this song to loop (Y/N)? y\n"))
        << result.transcript;
    EXPECT_FALSE(shows(result, "\x1b[")) << "no escape sequences when output is not a terminal";
}

TEST(RunBinary, OnATerminalColoursAreShownAndTheKeyWaitRestoresTheTerminal) {
    BinaryHarness harness;
    const auto result = harness.runOnTerminal({{"XM file to read? ", "nosuch.xm\r"},
                                               {"Press [ENTER]", "xyz"},
                                               {"Press [ENTER]", "\r"}});
    EXPECT_EQ(result.exitStatus, 1) << result.transcript;
    EXPECT_TRUE(shows(result, "\x1b[2J")) << "the screen is cleared";
    EXPECT_TRUE(shows(result, "\x1b[93;42mBrevak's XM to SMPS converter. Version 0.25"))
        << "yellow on green";
    EXPECT_TRUE(shows(result, "\x1b[91;40mFile doesn't exist")) << "light red";
    EXPECT_FALSE(shows(result, "xyz")) << "keys at the key wait are not echoed";
    EXPECT_TRUE(result.terminalRestored);
}

TEST(RunBinary, NoColourSetMeansPlainTextOnATerminalToo) {
    BinaryHarness harness;
    const auto result = harness.runOnTerminal(
        {{"XM file to read? ", "nosuch.xm\r"}, {"Press [ENTER]", "\r"}}, {"NO_COLOR=1"});
    EXPECT_EQ(result.exitStatus, 1) << result.transcript;
    EXPECT_TRUE(shows(result, "File doesn't exist"));
    EXPECT_FALSE(shows(result, "\x1b["));
}

}  // namespace
}  // namespace smpsforge
