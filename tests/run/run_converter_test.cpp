/*
 * Checks how a converter run begins and how it ends when it stops early: the output name, the
 * start screen, the file question and the error exit. Full runs go through runWith, which lets
 * runConverter read typed answers from a ScriptedConsole and hands back the screen. The final key
 * wait reads an answer too, so most scripts end in an empty line. Tests that run the converter
 * first enter a temporary directory, because the song names are relative.
 */
#include "run/run_converter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "core/failure.h"
#include "support/scripted_console.h"
#include "support/temp_dir.h"
#include "support/xm_writer.h"

namespace smpsforge {
namespace {

using testing::InTempDir;
using testing::ScriptedConsole;

// Every run here stops before a song: exit status 1.
std::string runWith(ScriptedConsole& console) {
    // A wrong status is recorded without ending the test, so the caller still gets the screen to
    // compare.
    EXPECT_EQ(runConverter(console), 1);
    return console.screen();
}

std::string lastLines(const std::string& screen, int count) {
    std::size_t position = screen.size();
    // Walks back from the end until it has met count + 1 line ends, because the last line has one
    // of its own. For "a\nb\nc\n" and a count of 1 it passes the final line end, stops at the one
    // after "b" and returns "c\n". A screen of no more than count lines comes back whole.
    for (int seen = 0; seen <= count && position > 0; ) {
        if (screen[--position] == '\n') ++seen;
    }
    return screen.substr(position == 0 ? 0 : position + 1);
}

TEST(OutputName, DropsTheLastThreeCharactersAndAddsBin) {
    EXPECT_EQ(outputNameFor("song.xm"), "song.bin");
    EXPECT_EQ(outputNameFor("SONG.XM"), "SONG.bin");
    // The cut goes by length and not by extension: "tune" loses "une", and "abc" loses everything.
    EXPECT_EQ(outputNameFor("tune"), "t.bin");
    EXPECT_EQ(outputNameFor("abc"), ".bin");
    EXPECT_EQ(outputNameFor("MUSIC\\SONG.XM"), "MUSIC\\SONG.bin");
    EXPECT_EQ(outputNameFor("music/song.xm"), "music/song.bin");
    try {
        outputNameFor("ab");
        FAIL() << "a two-character name cannot be shortened";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code(), 5);
    }
}

TEST(Start, ShowsTheBannerInItsColours) {
    ScriptedConsole console;
    Dialogue dialogue(console);
    showStart(dialogue);
    EXPECT_EQ(console.colouredScreen(),
              "<15/0><clear>"
              "<14/2>Brevak's XM to SMPS converter. Version 0.25<15/0>\n"
              "<11/4>  smpsforge edition for Mega Drive music  <9/0>\n"
              "\u2591\u2592\u2593\u2588\u2593\u2592\u2591"
              "\u2591\u2592\u2593\u2588\u2593\u2592\u2591\u2592\u2593\u2588\u2593\u2592"
              "\u2591\u2592\u2593\u2588\u2593\u2592\u2591\u2592\u2593\u2588\u2593\u2592"
              "\u2591\u2592\u2593\u2588\u2593\u2592\u2591\u2592\u2593\u2588\u2593\u2592\n"
              "\n");
}

struct RefusedName {
    const char* typed;
    const char* why;
};

TEST(InputCheck, NamesThatCannotBeOpenedAreRefusedInRed) {
    InTempDir dir;
    std::filesystem::create_directory("folder");
    const RefusedName names[] = {
        {"nosuch.xm", "no such file"},
        {"", "an empty answer"},
        {"nowhere/song.xm", "a directory that does not exist"},
        {"folder", "a directory"},
    };
    for (const RefusedName& name : names) {
        ScriptedConsole console({name.typed, ""});
        const std::string screen = runWith(console);
        EXPECT_EQ(lastLines(screen, 3),
                  std::string("XM file to read? ") + name.typed + "\n"
                  "File doesn't exist\n"
                  "Press [ENTER]\n")
            << name.why;
        EXPECT_NE(console.colouredScreen().find("<12/0>File doesn't exist\n<15/0>Press [ENTER]"),
                  std::string::npos)
            << name.why;
        EXPECT_EQ(console.answersLeft(), 0u) << "the key wait takes the last line";
    }
    // All four names were tried in this one directory, so a file left by any of them would show
    // here.
    EXPECT_EQ(dir.files(), std::set<std::string>{"folder"});
}

TEST(InputCheck, AnExistingFileWithATooShortNameStopsWithCodeFiveAtZero) {
    InTempDir dir;
    testing::writeFile("ab", {1, 2, 3});
    // The file can be opened, so the run gets past the existence check; shortening "ab" then
    // raises the code 5 failure that the OutputName test expects from outputNameFor.
    ScriptedConsole console({"ab", ""});
    EXPECT_EQ(lastLines(runWith(console), 3),
              "XM file to read? ab\n"
              "Some kind of unexpected error happened. Say these numbers to Brevak: 5 0\n"
              "Press [ENTER]\n");
}

TEST(Start, TheFileQuestionIsMagentaAndLaterDialogueGreen) {
    InTempDir dir;
    ScriptedConsole console({"nosuch.xm", ""});
    runWith(console);
    EXPECT_NE(console.colouredScreen().find("<13/0>XM file to read? nosuch.xm\n<10/0>"),
              std::string::npos);
}

// Answers from a script until the loop question, which fails as a check of
// the program's own would (an index out of range).
class FailingAtTheLoopQuestion : public ScriptedConsole {
public:
    using ScriptedConsole::ScriptedConsole;
    std::optional<std::string> readLine() override {
        // The prompt is already on the screen when its answer is read, so the text tells which
        // question is waiting. Other reads, the later key wait included, still take the script.
        if (screen().ends_with("Do you want this song to loop (Y/N)? ")) {
            throw std::out_of_range("a check of the program's own");
        }
        return ScriptedConsole::readLine();
    }
};

TEST(GeneralErrorHandler, TakesAnyFailureAndEndsInTheExitRoutine) {
    InTempDir dir;
    testing::XmModule().writeTo("song.xm");
    FailingAtTheLoopQuestion console({"song.xm", ""});
    const std::string screen = runWith(console);
    EXPECT_TRUE(screen.ends_with(" to Brevak: 51 447\nPress [ENTER]\n"))
        << screen;
    EXPECT_EQ(dir.files(), std::set<std::string>{"song.xm"}) << "the pattern files are removed";
}

TEST(ExitRoutine, EndsAtOnceWhenInputEndsAtTheKeyWait) {
    InTempDir dir;
    // No line is left for the key wait, yet the run must still return status 1 and not throw.
    ScriptedConsole console({"nosuch.xm"});
    EXPECT_EQ(lastLines(runWith(console), 1), "Press [ENTER]\n");
}

}  // namespace
}  // namespace smpsforge
