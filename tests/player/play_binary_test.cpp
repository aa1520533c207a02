// smpsforge-play as a user runs it: its outputs, messages and refusals.
#include <gtest/gtest.h>
#include <sndfile.h>

#include "support/command_runner.h"
#include "support/smps_song.h"
#include "support/temp_dir.h"
#include "support/vgm_reader.h"

#ifndef SMPSFORGE_PLAYER
#error "SMPSFORGE_PLAYER must name smpsforge-play"
#endif

namespace smpsforge::player {
namespace {

using testing::Bytes;
using testing::CommandResult;

constexpr int badInput = 1;
constexpr int usage = 2;

// One FM note on a drum beat, looping over 2 rows.
Bytes loopingSong() {
    testing::SmpsSong song;
    song.fm = {testing::SmpsTrack{testing::concat({{0xB1, 0x02}, testing::jumpBack(0, 2)})}};
    song.dac = testing::concat({{0x81, 0x01, 0x82}, testing::jumpBack(0, 3)});
    return song.bytes();
}

class PlayBinary : public ::testing::Test {
protected:
    CommandResult play(const std::vector<std::string>& arguments) const {
        return testing::runCommand(SMPSFORGE_PLAYER, arguments, dir_.path());
    }
    std::string file(const std::string& name) const { return dir_.file(name); }
    void put(const std::string& name, const Bytes& bytes) const { testing::writeFile(file(name), bytes); }
    bool exists(const std::string& name) const { return dir_.files().contains(name); }

    testing::TempDir dir_;
};

TEST_F(PlayBinary, WritesTheVgmAndSaysWhichDriverDataItUsed) {
    put("song.bin", loopingSong());
    const CommandResult result = play({"song.bin", "-o", "song.vgm", "--loops", "3"});
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    EXPECT_NE(result.errors.find("driver data: stand-ins"), std::string::npos) << result.errors;
    const testing::VgmFile vgm = testing::readVgm(testing::readFile(file("song.vgm")));
    EXPECT_EQ(vgm.loopSamples, 12u * 735u);
    EXPECT_EQ(vgm.totalSamples, 3u * 12u * 735u);  // all tracks loop from frame 0
    EXPECT_EQ(vgm.gd3[0], "song");
    EXPECT_EQ(vgm.gd3[9].rfind("smpsforge-play ", 0), 0u);
}

TEST_F(PlayBinary, WritesAWavOfThePassesAndTheFade) {
    put("song.bin", loopingSong());
    const CommandResult result = play({"song.bin", "-o", "song.wav", "--fade", "0.5"});
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    SF_INFO info{};
    SNDFILE* wav = sf_open(file("song.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(wav, nullptr);
    sf_close(wav);
    EXPECT_EQ(info.samplerate, 44100);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.frames, 2 * 12 * 735 + 22050);
}

TEST_F(PlayBinary, RefusesSongsItCannotRead) {
    Bytes truncated = loopingSong();
    truncated.resize(8);  // inside the header
    Bytes pointerOut = loopingSong();
    pointerOut[11] = 0xF0;  // FM1's pointer past the file's end
    put("truncated.bin", truncated);
    put("pointer.bin", pointerOut);
    put("out.vgm", {'k', 'e', 'p', 't'});
    for (const char* name : {"truncated.bin", "pointer.bin", "missing.bin"}) {
        SCOPED_TRACE(name);
        const CommandResult result = play({name, "-o", "out.vgm"});
        EXPECT_EQ(result.exitStatus, badInput) << result.errors;
        EXPECT_EQ(result.errors.rfind("smpsforge-play: ", 0), 0u) << result.errors;
        EXPECT_EQ(testing::readFile(file("out.vgm")), (Bytes{'k', 'e', 'p', 't'}));
    }
}

TEST_F(PlayBinary, RefusesCommandLinesItCannotCarryOut) {
    put("song.bin", loopingSong());
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"song.bin", "-o", "song.mp3"},
             {"song.bin"},
             {"song.bin", "-o", "song.vgm", "--loops", "0"},
             {"song.bin", "-o", "song.vgm", "--mute", "fm9"},
         }) {
        const CommandResult result = play(arguments);
        EXPECT_EQ(result.exitStatus, usage) << result.errors;
    }
    EXPECT_FALSE(exists("song.mp3"));
    EXPECT_FALSE(exists("song.vgm"));
    EXPECT_EQ(play({"--help"}).exitStatus, 0);
    EXPECT_EQ(play({"song.bin", "-o", "song.vgm", "--driver-data", file("nowhere")}).exitStatus, badInput);
}

}  // namespace
}  // namespace smpsforge::player
