// smpsforge-play as a user runs it: its outputs, messages and refusals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "player/audio_render.h"
#include "support/command_runner.h"
#include "support/smps_song.h"
#include "support/temp_dir.h"
#include "support/vgm_reader.h"
#include "test_songs.h"

#ifndef SMPSFORGE_PLAYER
#error "SMPSFORGE_PLAYER must name smpsforge-play"
#endif

namespace smpsforge::player {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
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
    std::set<std::string> files() const { return dir_.files(); }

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

// The samples of a WAV or FLAC file.
std::vector<std::int16_t> samplesOf(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << path;
    if (file == nullptr) return {};
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(info.frames * info.channels));
    EXPECT_EQ(sf_readf_short(file, pcm.data(), info.frames), info.frames);
    sf_close(file);
    return pcm;
}

TEST_F(PlayBinary, RefusesAFadeThatIsNoFiniteNumber) {
    put("song.bin", loopingSong());
    for (const char* output : {"song.wav", "song.flac"}) {
        for (const char* fade : {"nan", "NaN", "-nan", "inf", "-inf", "infinity", "1e999"}) {
            SCOPED_TRACE(std::string(output) + " --fade " + fade);
            const CommandResult result = play({"song.bin", "-o", output, "--fade", fade});
            EXPECT_EQ(result.exitStatus, usage) << result.errors;
            EXPECT_THAT(result.errors, HasSubstr("--fade: Value " + std::string(fade) + " is not a finite number"));
            EXPECT_EQ(files(), std::set<std::string>{"song.bin"});
            EXPECT_EQ(testing::readFile(file("song.bin")), loopingSong());
        }
    }
}

// A song of one FM track that rests `rests` times 85 rows (55h, the longest
// that the divider of 3 keeps in the driver's byte), 510 frames, and then
// jumps back to its start. With no drum track it starts two frames late: its
// first pass begins in frame 2.
Bytes longRests(int rests) {
    testing::SmpsSong song;
    Bytes track;
    for (int r = 0; r < rests; ++r) track.insert(track.end(), {0x80, 0x55});
    song.fm = {testing::SmpsTrack{testing::concat({track, testing::jumpBack(0, track.size())})}};
    return song.bytes();
}

TEST_F(PlayBinary, PassesPastTwoHoursAreNamedWithTheMostThatFit) {
    // Two hours are 432,000 frames. Passes of 7,650 frames begin at frame
    // 2 + 7,650 (k - 1): 57 begin within two hours, so 56 end in them.
    Bytes frozen = loopingSong();
    frozen[5] = 0x01;  // tempo 1: every frame is a stall, the song never advances
    put("long.bin", longRests(15));
    put("endless.bin", longRests(850));  // 433,500 frames a pass
    put("frozen.bin", frozen);
    const struct {
        const char* song;
        const char* loops;
        int status;
        std::string message;
    } cases[] = {
        {"long.bin", "56", 0, ""},
        {"long.bin", "57", badInput,
         "smpsforge-play: the song plays for more than two hours with the 57 passes of its loop that --loops asks "
         "for; --loops 56 is the most that fits\n"},
        {"long.bin", "100", badInput,
         "smpsforge-play: the song plays for more than two hours with the 100 passes of its loop that --loops "
         "asks for; --loops 56 is the most that fits\n"},
        {"endless.bin", "1", badInput,
         "smpsforge-play: the song plays for more than two hours with the 1 passes of its loop that --loops asks "
         "for, and its first pass alone ends after two hours: no --loops fits\n"},
        {"frozen.bin", "1", badInput,
         "smpsforge-play: the song plays for more than two hours without ending or looping\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.song) + " --loops " + c.loops);
        const CommandResult result = play({c.song, "-o", "out.vgm", "--loops", c.loops});
        EXPECT_EQ(result.exitStatus, c.status) << result.errors;
        if (c.status == 0) {
            EXPECT_EQ(testing::readVgm(testing::readFile(file("out.vgm"))).totalSamples, (2u + 56u * 7650u) * 735u);
            fs::remove(file("out.vgm"));
        } else {
            EXPECT_THAT(result.errors, ::testing::EndsWith(c.message));
        }
        EXPECT_EQ(files(), (std::set<std::string>{"endless.bin", "frozen.bin", "long.bin"}));
    }
}

TEST_F(PlayBinary, AnAudioOutputThatIsAnInputIsRefusedAndTheInputKept) {
    put("song.bin", loopingSong());
    const fs::path data = dir_.path() / "data";
    fs::create_directory(data);
    for (const char* name : {"kick.dpcm", "snare.dpcm", "timpani.dpcm"}) {
        testing::writeFile((data / name).string(), {0x19});
    }
    for (int e = 1; e <= 9; ++e) {
        testing::writeFile((data / ("psg" + std::to_string(e) + ".bin")).string(), {0x00, 0x80});
    }
    fs::create_hard_link(file("song.bin"), file("song.wav"));
    fs::create_hard_link(data / "snare.dpcm", dir_.path() / "snare.flac");
    const std::set<std::string> before = files();
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"song.bin", "-o", "song.wav"}, "the output song.wav is the input song.bin"},
        {{"song.bin", "-o", "./data/../song.wav"}, "the output ./data/../song.wav is the input song.bin"},
        {{"song.bin", "-o", "snare.flac", "--driver-data", "data"},
         "the output snare.flac is the input data/snare.dpcm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[2]);
        const CommandResult result = play(c.arguments);
        EXPECT_EQ(result.exitStatus, badInput) << result.errors;
        EXPECT_THAT(result.errors, HasSubstr(c.message));
        EXPECT_EQ(files(), before);
        EXPECT_EQ(testing::readFile(file("song.bin")), loopingSong());
        EXPECT_EQ(testing::readFile((data / "snare.dpcm").string()), Bytes{0x19});
    }
}

// The WAV and the FLAC are the VGM of the same passes played, with the fade
// after them, whether the render plays fewer passes on from their loop or
// all of them.
TEST_F(PlayBinary, TheAudioIsItsVgmPlayedAndFadedOut) {
    const struct {
        const char* name;
        Bytes song;
    } cases[] = {
        {"aligned loops", test_songs::alignedLoops().bytes()},
        {"unaligned loops", test_songs::unalignedLoops().bytes()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put("song.bin", c.song);
        for (const char* output : {"song.vgm", "song.wav", "song.flac"}) {
            const CommandResult result = play({"song.bin", "-o", output, "--loops", "7", "--fade", "0.75"});
            ASSERT_EQ(result.exitStatus, 0) << result.errors;
        }
        const Bytes vgm = testing::readFile(file("song.vgm"));
        const std::uint64_t frames = testing::readVgm(vgm).totalSamples + 33075;
        std::vector<std::int16_t> expected = renderVgm(vgm, frames);
        fadeOut(expected, 33075);
        EXPECT_EQ(samplesOf(file("song.wav")), expected);
        EXPECT_EQ(samplesOf(file("song.flac")), expected);
        EXPECT_EQ(files(), (std::set<std::string>{"song.bin", "song.flac", "song.vgm", "song.wav"}));
    }
}

// The sample frames where sound begins after at least 50 ms of silence in
// the left channel: the first sample above the floor after that silence.
std::vector<std::uint64_t> onsets(const std::vector<std::int16_t>& pcm) {
    constexpr int floor = 64;
    constexpr std::uint64_t silence = 2205;
    std::vector<std::uint64_t> found;
    std::uint64_t quietFor = silence;
    for (std::uint64_t i = 0; i < pcm.size() / 2; ++i) {
        const bool quiet = std::abs(pcm[2 * i]) < floor;
        if (!quiet && quietFor >= silence) found.push_back(i);
        quietFor = quiet ? quietFor + 1 : 0;
    }
    return found;
}

// The samples where the VGM starts a sound: an FM key-on, and a PSG
// volume write that turns up a silent channel.
std::vector<std::uint64_t> soundStarts(const testing::VgmFile& vgm) {
    std::vector<std::uint64_t> starts;
    std::array<bool, 4> silent{true, true, true, true};
    for (const testing::VgmCommand& c : vgm.commands) {
        if (c.op == 0x52 && c.reg == 0x28 && (c.value & 0xF0) != 0) starts.push_back(c.time);
        if (c.op == 0x50 && (c.value & 0x90) == 0x90) {
            bool& channelSilent = silent[(c.value >> 5) & 3];
            const bool turnsUp = (c.value & 0x0F) != 0x0F;
            if (turnsUp && channelSilent) starts.push_back(c.time);
            channelSilent = !turnsUp;
        }
    }
    return starts;
}

// Every note of a song of almost three minutes sounds in the WAV within a
// millisecond of its sample in the VGM, the last as the first.
TEST_F(PlayBinary, EveryNoteOfTheWavFallsOnItsSampleInTheVgm) {
    // Loops of 20 rows, 2 s: an FM note on rows 0-4, a PSG note on rows 10-14.
    testing::SmpsSong song;
    song.fm = {testing::SmpsTrack{testing::concat({{0xEF, 0x00, 0xB1, 0x05, 0x80, 0x0F}, testing::jumpBack(2, 6)})}};
    song.psg = {testing::SmpsTrack{testing::concat({{0x80, 0x0A, 0xBA, 0x05, 0x80, 0x05}, testing::jumpBack(0, 6)})}};
    song.voices = {test_songs::plainVoice()};
    put("song.bin", song.bytes());
    for (const char* output : {"song.vgm", "song.wav"}) {
        const CommandResult result = play({"song.bin", "-o", output, "--loops", "85", "--fade", "0"});
        ASSERT_EQ(result.exitStatus, 0) << result.errors;
    }
    const testing::VgmFile vgm = testing::readVgm(testing::readFile(file("song.vgm")));
    const std::vector<std::uint64_t> expected = soundStarts(vgm);
    ASSERT_GE(expected.size(), 170u);
    ASSERT_GT(expected.back(), 165u * 44100u);  // 2:45
    const std::vector<std::uint64_t> heard = onsets(samplesOf(file("song.wav")));
    ASSERT_EQ(heard.size(), expected.size());
    constexpr std::int64_t oneMillisecond = 44;
    for (std::size_t i = 0; i < heard.size(); ++i) {
        const auto late = static_cast<std::int64_t>(heard[i]) - static_cast<std::int64_t>(expected[i]);
        EXPECT_LE(std::abs(late), oneMillisecond) << "sound " << i << " of the VGM at sample " << expected[i];
    }
}

}  // namespace
}  // namespace smpsforge::player
