// The real binary in a directory that holds traps for it: links, pipes (at
// a working file's name, as the module or the library), a name the file
// system cannot hold, inputs that are the output, a closed standard output,
// a second run. Each is refused (or converted) without
// anything of the user's being followed, emptied or replaced.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>

#include "run/conversion_setup.h"
#include "support/screen_exchanges.h"
#include "support/binary_harness.h"
#include "support/demo_song.h"

namespace smpsforge {
namespace {

using namespace smpsforge::testing;

// One channel, one pattern of 4 rows, nothing in it.
XmModule emptySong() {
    XmModule module;
    module.channels = 1;
    module.patterns[0].rows = 4;
    return module;
}

// The answers that convert emptySong() into a song without channels.
std::vector<std::string> noChannelAnswers(const std::string& moduleName = "song.xm") {
    ConversionSetup setup;
    setup.module = moduleName;
    return answerLines(setup);
}

// Its song: the header of no FM or PSG channel, voices and DAC track right
// after it, the DAC track the stop byte.
const Bytes noChannelSong = {0x00, 0x0B, 0x01, 0x00, 0x03, 0x02, 0x00, 0x0A, 0x00, 0x00, 0xF2};

// The answers that convert emptySong() with its channel on FM 1, no voice
// picked from "voices.lib", volume and transposition 0: the song file is
// open while they are asked.
std::vector<std::string> oneFmAnswers() {
    ConversionSetup setup;
    setup.module = "song.xm";
    setup.fm = {{1, 0, 0}};
    setup.voiceLibrary = "voices.lib";
    return answerLines(setup);
}

// Its song: header with the FM 1 entry, FM 1 a rest of the 4 rows looped
// (80h 04h, jump back 4 bytes), the DAC stop byte, no voices.
const Bytes oneFmSong = {0x00, 0x14, 0x02, 0x00, 0x03, 0x02, 0x00, 0x13, 0x00, 0x00,
                         0x00, 0x0E, 0x00, 0x00, 0x80, 0x04, 0xF6, 0xFF, 0xFC, 0xF2};

std::string inTheWay(const std::string& name) {
    return name +
           " is in the way: it is not a file this converter made (a link, a pipe or a device); "
           "move it away and start again";
}

// The bytes of every plain file in a directory.
std::map<std::string, Bytes> plainFiles(const std::filesystem::path& directory) {
    std::map<std::string, Bytes> contents;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        if (entry.is_regular_file() && !entry.is_symlink()) {
            contents[entry.path().filename().string()] = readFile(entry.path().string());
        }
    }
    return contents;
}

// The answers of fourChannelSetup() with this voice library.
std::vector<std::string> fourChannelAnswersWithLibrary(std::string library) {
    ConversionSetup setup = fourChannelSetup();
    setup.voiceLibrary = std::move(library);
    return answerLines(setup);
}

struct HostileCase {
    const char* name;
    // Puts the module and what else the case needs into the run directory;
    // `elsewhere` is a directory of the user's outside it.
    std::function<void(const BinaryHarness&, const TempDir& elsewhere)> setUp;
    std::vector<std::string> answers;
    bool closedStandardOutput;
    std::string lastLine;  // shown right before "Press [ENTER]"
    std::set<std::string> filesAfter;
};

TEST(HostileDirectory, NothingOfTheUsersIsFollowedEmptiedOrReplaced) {
    const auto plainModule = [](const BinaryHarness& harness, const TempDir&) {
        emptySong().writeTo(harness.file("song.xm"));
    };
    const auto fourChannels = [](const BinaryHarness& harness) {
        fourChannelSong().writeTo(harness.file("song.xm"));
        writeFile(harness.file("voices.lib"), twoVoiceLibrary());
    };
    const HostileCase cases[] = {
        {"a link at a temporary name, to a file elsewhere",
         [&](const BinaryHarness& harness, const TempDir& elsewhere) {
             plainModule(harness, elsewhere);
             writeFile(elsewhere.file("precious"), {'k', 'e', 'e', 'p'});
             std::filesystem::create_symlink(elsewhere.file("precious"), harness.file("C1.tmp"));
         },
         noChannelAnswers(), false, inTheWay("C1.tmp"), {"song.xm", "C1.tmp"}},
        {"a pipe at a temporary name",
         [&](const BinaryHarness& harness, const TempDir& elsewhere) {
             plainModule(harness, elsewhere);
             ASSERT_EQ(mkfifo(harness.file("P0C1.tmp").c_str(), 0600), 0);
         },
         noChannelAnswers(), false, inTheWay("P0C1.tmp"), {"song.xm", "P0C1.tmp"}},
        {"standard output closed",
         [&](const BinaryHarness& harness, const TempDir& elsewhere) {
             plainModule(harness, elsewhere);
             writeFile(harness.file("voices.lib"), twoVoiceLibrary());
         },
         oneFmAnswers(), true, "", {"song.xm", "voices.lib", "song.bin"}},
        {"a pipe as the module, with no writer",
         [&](const BinaryHarness& harness, const TempDir&) {
             ASSERT_EQ(mkfifo(harness.file("song.xm").c_str(), 0600), 0);
         },
         noChannelAnswers(), false, "File doesn't exist", {"song.xm"}},
        {"a pipe as the voice library, with no writer",
         [&](const BinaryHarness& harness, const TempDir&) {
             fourChannels(harness);
             ASSERT_EQ(mkfifo(harness.file("pipe.voices").c_str(), 0600), 0);
         },
         fourChannelAnswersWithLibrary("pipe.voices"), false,
         "The voice library doesn't exist", {"song.xm", "voices.lib", "pipe.voices"}},
        {"a zero byte in the module's name", plainModule,
         {std::string("song.xm\0abc", 11), ""}, false, "File doesn't exist", {"song.xm"}},
        {"a zero byte in the voice library's name",
         [&](const BinaryHarness& harness, const TempDir&) { fourChannels(harness); },
         fourChannelAnswersWithLibrary(std::string("voices.lib\0x", 12)),
         false, "The voice library doesn't exist", {"song.xm", "voices.lib"}},
        {"the voice library is the song file",
         [&](const BinaryHarness& harness, const TempDir&) {
             fourChannels(harness);
             writeFile(harness.file("song.bin"), twoVoiceLibrary());
         },
         fourChannelAnswersWithLibrary("song.bin"), false,
         "The voice library can't be the song file song.bin",
         {"song.xm", "voices.lib", "song.bin"}},
        {"the module is the song file under another name",
         [&](const BinaryHarness& harness, const TempDir& elsewhere) {
             plainModule(harness, elsewhere);
             std::filesystem::create_hard_link(harness.file("song.xm"), harness.file("song.bin"));
         },
         noChannelAnswers(), false, "The module can't be the song file song.bin",
         {"song.xm", "song.bin"}},
        {"the module is a working file of the run",
         [](const BinaryHarness& harness, const TempDir&) {
             emptySong().writeTo(harness.file("C1.tmp"));
         },
         noChannelAnswers("C1.tmp"), false,
         "C1.tmp is the module: rename it, the converter needs that name for itself",
         {"C1.tmp"}},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        BinaryHarness harness;
        const TempDir elsewhere;
        c.setUp(harness, elsewhere);
        const std::map<std::string, Bytes> before = plainFiles(harness.dir().path());
        const std::map<std::string, Bytes> beforeElsewhere = plainFiles(elsewhere.path());

        RunOptions options{10};
        options.closedStandardOutput = c.closedStandardOutput;
        const BinaryResult result = harness.run(c.answers, options);

        EXPECT_FALSE(result.timedOut);
        // Only the run with standard output closed converts.
        EXPECT_EQ(result.exitStatus, c.closedStandardOutput ? 0 : 1) << result.transcript;
        if (c.closedStandardOutput) {
            EXPECT_EQ(result.transcript, "");
            EXPECT_EQ(readFile(harness.file("song.bin")), oneFmSong)
                << "nothing printed went into the song";
        } else {
            EXPECT_TRUE(
                result.transcript.ends_with("\n" + onScreen(c.lastLine) + "\nPress [ENTER]\n"))
                << result.transcript;
        }
        EXPECT_EQ(harness.dir().files(), c.filesAfter);
        std::map<std::string, Bytes> after = plainFiles(harness.dir().path());
        if (c.closedStandardOutput) after.erase("song.bin");
        EXPECT_EQ(after, before);
        EXPECT_EQ(plainFiles(elsewhere.path()), beforeElsewhere);
    }
}

// The first run waits at its loop question, holding the directory, while a
// second one is started there.
TEST(HostileDirectory, OfTwoRunsInOneDirectoryOnlyOneConverts) {
    BinaryHarness harness;
    emptySong().writeTo(harness.file("song.xm"));
    std::set<std::string> whileWaiting;
    std::set<std::string> afterSecond;
    BinaryResult second;
    const auto first = harness.runOnTerminal(
        {{"XM file to read? ", "song.xm\r"},
         {"Do you want this song to loop (Y/N)? ", "Y\rN\r0\r0\r",
          [&] {
              whileWaiting = harness.dir().files();
              second = harness.run(noChannelAnswers(), 10);
              afterSecond = harness.dir().files();
          }},
         {"Press [ENTER]", "\r"}},
        {"NO_COLOR=1"});

    EXPECT_EQ(second.exitStatus, 1);
    EXPECT_TRUE(second.transcript.ends_with(
        "\nAnother conversion is running in this directory: wait for it to end\n"
        "Press [ENTER]\n"))
        << second.transcript;
    EXPECT_EQ(second.transcript.find("XM file to read"), std::string::npos) << "it stops at once";
    EXPECT_TRUE(whileWaiting.contains("P0C1.tmp")) << "the first run's files exist meanwhile";
    EXPECT_EQ(afterSecond, whileWaiting) << "the second run creates and removes nothing";

    EXPECT_EQ(first.exitStatus, 0) << first.transcript;
    EXPECT_NE(first.transcript.find("song.bin created successfully!"), std::string::npos)
        << first.transcript;
    EXPECT_EQ(readFile(harness.file("song.bin")), noChannelSong);
    EXPECT_EQ(harness.dir().files(), (std::set<std::string>{"song.xm", "song.bin"}));
}

}  // namespace
}  // namespace smpsforge
