// The VGM log of a played song, read back by a reader of the format.
#include "vgm/vgm_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "sound_driver/driver_test_support.h"
#include "support/vgm_reader.h"

namespace smpsforge::vgm {
namespace {

using sound_driver::ChipWrite;
using sound_driver::Playback;
using sound_driver::Target;
using testing::SmpsSong;
using testing::SmpsTrack;
using testing::VgmCommand;
using testing::VgmFile;

const VgmTags tags = {"Test Song", "smpsforge-play 1.0", "notes"};

// FM1 loops a voice and two notes over 4 rows after a 2-row intro; PSG1
// plays along from row 0; the DAC alternates kick and snare.
SmpsSong loopingSong() {
    SmpsSong song;
    song.fm = {SmpsTrack{testing::concat({{0xEF, 0x00, 0x80, 0x02, 0xB1, 0x02, 0xB5}, testing::jumpBack(4, 7)})}};
    song.psg = {SmpsTrack{testing::concat({{0xBA, 0x03, 0x80}, testing::jumpBack(0, 3)}), 0xDC, 2}};
    song.dac = testing::concat({{0x81, 0x01, 0x82}, testing::jumpBack(0, 3)});
    song.voices = {sound_driver::numberedVoice(4)};
    return song;
}

VgmFile written(const Playback& playback) {
    return testing::readVgm(writeVgm(playback, sound_driver::standIns(), tags));
}

TEST(VgmWriter, HeaderDescribesTheChipsTheLengthAndTheLoop) {
    const Playback playback = sound_driver::play(loopingSong(), 2);
    ASSERT_TRUE(playback.loopFrame.has_value());
    const VgmFile vgm = written(playback);  // checks offsets, waits and the end
    EXPECT_EQ(vgm.version, 0x150u);
    EXPECT_EQ(vgm.snClock, 3579545u);
    EXPECT_EQ(vgm.ymClock, 7670453u);
    EXPECT_EQ(vgm.rate, 60u);
    EXPECT_EQ(vgm.snFeedback, 0x0009);
    EXPECT_EQ(vgm.snShiftWidth, 16);
    EXPECT_EQ(vgm.dataStart, 0x40u);
    EXPECT_EQ(vgm.totalSamples, playback.frameCount() * 735);
    EXPECT_EQ(vgm.loopTime, *playback.loopFrame * 735);
    // FM1 arrives last, at row 2; a pass is 4 rows.
    EXPECT_EQ(*playback.loopFrame, 12u + 24u);
    EXPECT_EQ(vgm.loopSamples, 24u * 735u);
    EXPECT_EQ(vgm.gd3[0], "Test Song");
    EXPECT_EQ(vgm.gd3[9], "smpsforge-play 1.0");
    EXPECT_EQ(vgm.gd3[10], "notes");
}

TEST(VgmWriter, ASongThatStopsHasNoLoop) {
    SmpsSong song;
    song.fm = {SmpsTrack{{0xB1, 0x01, 0xF2}}};
    const VgmFile vgm = written(sound_driver::play(song));
    EXPECT_FALSE(vgm.loopOffset.has_value());
    EXPECT_EQ(vgm.totalSamples, 9u * 735u);  // read from frame 2, stopped in frame 8
}

// Every chip write of frame k at sample 735 k, in the driver's order; a DAC
// start enables the DAC there.
TEST(VgmWriter, PutsEachFramesWritesAtItsSample) {
    const Playback playback = sound_driver::play(loopingSong(), 2);
    std::vector<std::tuple<std::uint64_t, std::uint8_t, std::uint8_t, std::uint8_t>> expected = {
        {0, 0x52, 0x22, 0x00}, {0, 0x52, 0x27, 0x00}};
    for (std::size_t k = 0; k < playback.frameCount(); ++k) {
        for (const ChipWrite& w : playback.frame(k)) {
            const std::uint64_t time = k * 735;
            switch (w.target) {
                case Target::ymPort0: expected.emplace_back(time, 0x52, w.reg, w.value); break;
                case Target::ymPort1: expected.emplace_back(time, 0x53, w.reg, w.value); break;
                case Target::psg: expected.emplace_back(time, 0x50, 0, w.value); break;
                case Target::dacStart: expected.emplace_back(time, 0x52, 0x2B, 0x80); break;
            }
        }
    }
    std::vector<std::tuple<std::uint64_t, std::uint8_t, std::uint8_t, std::uint8_t>> actual;
    for (const VgmCommand& c : written(playback).commands) {
        if (c.op == 0x50 || c.op == 0x52 || c.op == 0x53) actual.emplace_back(c.time, c.op, c.reg, c.value);
    }
    EXPECT_EQ(actual, expected);
}

struct SampleRun {
    std::uint64_t start = 0;
    std::vector<VgmCommand> writes;
};

// The DAC writes after each seek.
std::vector<SampleRun> sampleRuns(const VgmFile& vgm) {
    std::vector<SampleRun> runs;
    for (const VgmCommand& c : vgm.commands) {
        if (c.op == 0xE0) runs.push_back({c.time, {}});
        if ((c.op & 0xF0) == 0x80 && !runs.empty()) runs.back().writes.push_back(c);
    }
    return runs;
}

TEST(VgmWriter, PlaysEachSampleFromTheBankAtTheZ80sRate) {
    SmpsSong song;
    // A snare, cut after one row by a kick that plays to its end.
    song.dac = {0x82, 0x01, 0x81, 0x7F, 0xF2};
    const VgmFile vgm = written(sound_driver::play(song));
    const auto& data = sound_driver::standIns();
    testing::Bytes bank;
    for (const auto& sample : data.samples) bank.insert(bank.end(), sample.begin(), sample.end());
    EXPECT_EQ(vgm.pcmBank, bank);

    const std::vector<SampleRun> runs = sampleRuns(vgm);
    ASSERT_EQ(runs.size(), 2u);
    struct Expected {
        std::uint64_t start;
        std::size_t bankStart;
        double rate;
    };
    const Expected snare{0, data.samples[0].size(), 23784}, kick{6 * 735, 0, 8201};
    for (const auto& [run, expected] : {std::pair{runs[0], snare}, std::pair{runs[1], kick}}) {
        EXPECT_EQ(run.start, expected.start);
        for (std::size_t j = 0; j < run.writes.size(); ++j) {
            EXPECT_EQ(run.writes[j].bankPosition, expected.bankStart + j);
            const double due = static_cast<double>(expected.start) + j * 44100.0 / expected.rate;
            ASSERT_NEAR(static_cast<double>(run.writes[j].time), due, 1.5) << "byte " << j;
        }
    }
    EXPECT_LT(runs[0].writes.back().time, 6u * 735u);        // cut by the kick
    EXPECT_EQ(runs[1].writes.size(), data.samples[0].size());  // played to its end
}

TEST(VgmWriter, ASampleAcrossTheLoopPointIsFoundAgainThere) {
    SmpsSong song;
    // A timpani (over a second) on row 0, then a loop from row 4 of a rest
    // and another timpani: at the loop point a timpani is always playing.
    song.dac = testing::concat({{0x83, 0x04, 0x80, 0x04, 0x83, 0x04}, testing::jumpBack(2, 6)});
    for (int passes : {1, 2}) {
        const VgmFile vgm = written(sound_driver::play(song, passes));
        ASSERT_TRUE(vgm.loopOffset.has_value());
        EXPECT_EQ(vgm.loopTime, (24u + 48u * static_cast<unsigned>(passes - 1)) * 735u);
        const std::vector<VgmCommand> loop = vgm.loopCommands();
        ASSERT_FALSE(loop.empty());
        EXPECT_EQ(loop.front().op, 0xE0);
        // Coming back from the end, the bank goes on where the last pass left it.
        const auto lastWrite = std::ranges::find_if(vgm.commands.rbegin(), vgm.commands.rend(),
                                                    [](const VgmCommand& c) { return (c.op & 0xF0) == 0x80; });
        ASSERT_NE(lastWrite, vgm.commands.rend());
        EXPECT_EQ(loop.front().bankPosition, lastWrite->bankPosition + 1);
    }
}

}  // namespace
}  // namespace smpsforge::vgm
