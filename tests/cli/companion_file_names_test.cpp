// The companion programs take every file name whole, commas and blanks
// included, as a user's files may be named; smpsforge-play's --mute alone is
// a list.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/command_runner.h"
#include "support/smps_song.h"
#include "support/temp_dir.h"

namespace smpsforge::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Two FM tracks of one note each.
Bytes twoNoteSong() {
    SmpsSong song;
    song.fm = {SmpsTrack{{0xB1, 0x08, 0xF2}}, SmpsTrack{{0xBD, 0x08, 0xF2}}};
    return song.bytes();
}

struct Case {
    const char* what;
    const char* program;
    std::vector<std::string> arguments;
    int exitStatus;
    std::string message;               // in standard error; empty: not looked at
    std::set<std::string> filesAfter;  // besides the song and the folder
};

TEST(CompanionFileNames, AreTakenWhole) {
    const std::string song = "my song, final.bin";
    const std::string folder = "driver, data";
    std::vector<Case> cases = {
        {"asm: the song and its text", SMPSFORGE_ASM_BINARY, {song, "-o", "text, 1.asm"}, 0, "",
         {"text, 1.asm"}},
        {"asm: a missing song", SMPSFORGE_ASM_BINARY, {"no, such.bin", "-o", "t.asm"}, 1,
         "no, such.bin", {}},
    };
#ifdef SMPSFORGE_PLAYER
    const std::vector<Case> playerCases = {
        {"play: the song and its VGM", SMPSFORGE_PLAYER, {song, "-o", "all, 1.vgm"}, 0, "",
         {"all, 1.vgm"}},
        {"play: the driver data folder", SMPSFORGE_PLAYER,
         {song, "-o", "x.vgm", "--driver-data", folder}, 1,
         folder + " holds neither kick.dpcm nor sound/dac/kick.dpcm", {}},
        {"play: a missing song", SMPSFORGE_PLAYER, {"no, such.bin", "-o", "x.vgm"}, 1,
         "no, such.bin", {}},
        {"play: one track muted", SMPSFORGE_PLAYER, {song, "-o", "fm1.vgm", "--mute", "fm1"}, 0,
         "", {"fm1.vgm"}},
        {"play: a list of two muted", SMPSFORGE_PLAYER,
         {song, "-o", "both.vgm", "--mute", "fm1,fm2"}, 0, "", {"both.vgm"}},
    };
    cases.insert(cases.end(), playerCases.begin(), playerCases.end());
#endif
    TempDir dir;
    writeFile(dir.file(song), twoNoteSong());
    fs::create_directory(dir.path() / folder);
    std::set<std::string> expectedFiles = {song, folder};
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        const CommandResult result = runCommand(each.program, each.arguments, dir.path());
        EXPECT_EQ(result.exitStatus, each.exitStatus) << result.errors;
        if (!each.message.empty()) {
            EXPECT_THAT(result.errors, HasSubstr(each.message));
        }
        expectedFiles.insert(each.filesAfter.begin(), each.filesAfter.end());
        EXPECT_EQ(dir.files(), expectedFiles);
        EXPECT_EQ(readFile(dir.file(song)), twoNoteSong());
    }
#ifdef SMPSFORGE_PLAYER
    // --mute is a list: muting both tracks is not muting the first alone.
    EXPECT_NE(readFile(dir.file("both.vgm")), readFile(dir.file("fm1.vgm")));
    EXPECT_NE(readFile(dir.file("fm1.vgm")), readFile(dir.file("all, 1.vgm")));
#endif
}

}  // namespace
}  // namespace smpsforge::testing
