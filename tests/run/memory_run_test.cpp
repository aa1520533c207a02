// The run in memory (smpsforge-info's --check and report) against the run
// on the disk, in the same directory with the same answers: it stops with
// the same line wherever the disk run does, and writes the same song, while
// the disk is left exactly as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/run_files.h"
#include "run/run_converter.h"
#include "support/demo_song.h"
#include "support/scripted_console.h"
#include "support/temp_dir.h"
#include "support/xm_writer.h"

namespace smpsforge {
namespace {

using namespace smpsforge::testing;
namespace fs = std::filesystem;

// The bytes of every plain file in the current directory.
std::map<std::string, Bytes> plainFiles() {
    std::map<std::string, Bytes> contents;
    for (const auto& entry : fs::directory_iterator(".")) {
        if (entry.is_regular_file() && !entry.is_symlink()) {
            contents[entry.path().filename().string()] = readFile(entry.path().string());
        }
    }
    return contents;
}

// A line as the 80-column screen shows it: wrapped at its last column.
std::string onScreen(const std::string& line) {
    std::string shown;
    for (std::size_t at = 0; at < line.size(); at += 80) {
        if (at > 0) shown += "\n";
        shown += line.substr(at, 80);
    }
    return shown;
}

// What a run on the disk shows, stopping.
std::string screenOnDisk(const std::vector<std::string>& answers) {
    ScriptedConsole console(answers);
    EXPECT_EQ(runConverter(console), 1);
    return console.screen();
}

// The module's bytes given by its name, as --check gives them, where the
// name is a file that can be read.
InMemoryRun runInMemoryOn(const std::vector<std::string>& answers) {
    ScriptedConsole console(answers);
    std::map<std::string, Bytes> given;
    const std::string& module = answers.at(0);
    if (fs::is_regular_file(module)) given[module] = readFile(module);
    return runInMemory(console, given);
}

std::vector<std::string> answersWithLibrary(const std::string& library,
                                            const std::string& module = "song.xm") {
    ConversionSetup setup = fourChannelSetup(module);
    setup.voiceLibrary = library;
    return answerLines(setup);
}

std::string isTheUsers(const std::string& name, const std::string& what) {
    return name + " is " + what + ": rename it, the converter needs that name for itself";
}

std::string inTheWay(const std::string& name) {
    return name +
           " is in the way: it is not a file this converter made (a link, a pipe or a device); "
           "move it away and start again";
}

struct StopCase {
    const char* what;
    // Puts what the case needs beside the module, song.xm, and the library,
    // voices.lib.
    std::function<void()> setUp;
    std::vector<std::string> answers;
    std::string stop;
};

TEST(RunInMemory, StopsWithTheLineTheRunOnTheDiskStopsWith) {
    const std::vector<StopCase> cases = {
        {"the module named like a working file",
         [] { fourChannelSong().writeTo("C1.tmp"); }, fourChannelAnswers("C1.tmp"),
         isTheUsers("C1.tmp", "the module")},
        {"the voice library named like a working file",
         [] { writeFile("BATMAN1.tmp", twoVoiceLibrary()); }, answersWithLibrary("BATMAN1.tmp"),
         isTheUsers("BATMAN1.tmp", "the voice library")},
        {"the module a second name of a working file",
         [] { fs::create_hard_link("song.xm", "P1C2.tmp"); }, fourChannelAnswers(),
         isTheUsers("P1C2.tmp", "the module")},
        {"the module is the song file under another name",
         [] { fs::create_hard_link("song.xm", "song.bin"); }, fourChannelAnswers(),
         "The module can't be the song file song.bin"},
        {"the voice library is the song file",
         [] { writeFile("song.bin", twoVoiceLibrary()); }, answersWithLibrary("song.bin"),
         "The voice library can't be the song file song.bin"},
        {"the voice library is the song voice file",
         [] { writeFile("VOICES.TMP", twoVoiceLibrary()); }, answersWithLibrary("VOICES.TMP"),
         "The voice library can't be the song voice file VOICES.TMP"},
        {"a pipe at a working file's name", [] { ASSERT_EQ(mkfifo("C3.tmp", 0600), 0); },
         fourChannelAnswers(), inTheWay("C3.tmp")},
        {"a link at the song's temporary name",
         [] { fs::create_symlink("voices.lib", RunFiles::replacementNameFor("song.bin")); },
         fourChannelAnswers(), inTheWay(RunFiles::replacementNameFor("song.bin"))},
        {"a directory as the module", [] { fs::create_directory("folder.xm"); },
         {"folder.xm", ""}, "File doesn't exist"},
        {"no voice library", [] {}, answersWithLibrary("missing.voices"),
         "The voice library doesn't exist"},
        {"a pipe as the voice library", [] { ASSERT_EQ(mkfifo("pipe.voices", 0600), 0); },
         answersWithLibrary("pipe.voices"), "The voice library doesn't exist"},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.what);
        InTempDir dir;
        fourChannelSong().writeTo("song.xm");
        writeFile("voices.lib", twoVoiceLibrary());
        c.setUp();
        const std::map<std::string, Bytes> before = plainFiles();
        const std::set<std::string> names = dir.files();
        const InMemoryRun inMemory = runInMemoryOn(c.answers);
        EXPECT_EQ(inMemory.outcome.kind, RunOutcome::Kind::refusal);
        EXPECT_EQ(inMemory.outcome.message, c.stop);
        EXPECT_EQ(plainFiles(), before) << "the run in memory only reads the disk";
        EXPECT_EQ(dir.files(), names);
        const std::string onDisk = screenOnDisk(c.answers);
        EXPECT_TRUE(onDisk.ends_with("\n" + onScreen(c.stop) + "\nPress [ENTER]\n")) << onDisk;
    }
}

TEST(RunInMemory, WritesTheSongTheRunOnTheDiskWrites) {
    InTempDir dir;
    fourChannelSong().writeTo("song.xm");
    writeFile("voices.lib", twoVoiceLibrary());
    writeFile("song.bin", {'o', 'l', 'd'});
    const InMemoryRun inMemory = runInMemoryOn(fourChannelAnswers());
    ASSERT_EQ(inMemory.outcome.kind, RunOutcome::Kind::song) << inMemory.outcome.message;
    EXPECT_EQ(inMemory.songName, "song.bin");
    EXPECT_EQ(readFile("song.bin"), (Bytes{'o', 'l', 'd'})) << "the disk's song untouched";
    EXPECT_EQ(dir.files(), (std::set<std::string>{"song.xm", "voices.lib", "song.bin"}));

    ScriptedConsole console(fourChannelAnswers());
    ASSERT_EQ(runConverter(console), 0) << console.screen();
    ASSERT_TRUE(inMemory.song);
    EXPECT_EQ(*inMemory.song, readFile("song.bin"));
}

// The module's bytes given need no file on the disk: the run in memory
// reads them, and the name is a file of the user's all the same.
TEST(RunInMemory, ReadsTheModuleGivenWhereTheDiskHasNone) {
    InTempDir dir;
    const std::string moduleFile = "elsewhere.xm";
    fourChannelSong().writeTo(moduleFile);
    const Bytes module = readFile(moduleFile);
    fs::remove(moduleFile);
    writeFile("voices.lib", twoVoiceLibrary());
    {
        ScriptedConsole console(fourChannelAnswers());
        const InMemoryRun run = runInMemory(console, {{"song.xm", module}});
        EXPECT_EQ(run.outcome.kind, RunOutcome::Kind::song) << run.outcome.message;
    }
    ScriptedConsole console(fourChannelAnswers("C1.tmp"));
    const InMemoryRun run = runInMemory(console, {{"C1.tmp", module}});
    EXPECT_EQ(run.outcome.message, isTheUsers("C1.tmp", "the module"));
    EXPECT_EQ(dir.files(), std::set<std::string>{"voices.lib"});
}

}  // namespace
}  // namespace smpsforge
