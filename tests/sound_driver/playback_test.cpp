// Where a played song ends and loops.
#include "sound_driver/playback.h"

#include <gtest/gtest.h>

#include "sound_driver/driver_test_support.h"
#include "support/documented_song.h"

namespace smpsforge::sound_driver {
namespace {

using testing::SmpsSong;
using testing::SmpsTrack;

// The sound driver's example song: FM1, PSG1 and the noise loop over
// 8 rows; the FM, noise and DAC tracks from row 0, PSG1 after a rest of
// 2 rows, so its loop start is reached last, in frame 12.
Bytes driversExampleSong() { return testing::documentedSong(); }

Playback playBytes(const Bytes& bytes, int passes) {
    return playSong(song::readSong(bytes), standIns(), PlayOptions{passes, 0});
}

struct PassCase {
    int passes;
    std::size_t loopFrame;
    std::size_t frames;
};

class Passes : public ::testing::TestWithParam<PassCase> {};

// A pass is 8 rows, 48 frames; the loop point is the start of the last one.
TEST_P(Passes, EndOnePassAfterTheLastPassBegins) {
    const Playback playback = playBytes(driversExampleSong(), GetParam().passes);
    EXPECT_EQ(playback.loopFrame, GetParam().loopFrame);
    EXPECT_EQ(playback.frameCount(), GetParam().frames);
}

INSTANTIATE_TEST_SUITE_P(Playback, Passes,
                         ::testing::Values(PassCase{1, 12, 60}, PassCase{2, 60, 108},
                                           PassCase{3, 108, 156}));

TEST(Playback, EachPassRepeatsTheWritesOfTheOneBefore) {
    const Playback playback = playBytes(driversExampleSong(), 3);
    for (std::size_t k = 60; k < 108; ++k) {
        const auto second = frameWrites(playback, k);
        const auto third = frameWrites(playback, k + 48);
        EXPECT_EQ(second, third) << "frame " << k;
    }
}

TEST(Playback, ASongThatStopsEndsWithTheFrameOfItsLastStop) {
    SmpsSong song;
    song.dac = {0x81, 0x03, 0xF2};
    song.fm = {SmpsTrack{{0x80, 0x01, 0xF2}}};
    song.psg = {SmpsTrack{{0x80, 0x05, 0xF2}}};
    const Playback playback = play(song);
    // The PSG stop falls on row 5 (frame 30), and is read two frames late
    // because the DAC track's stop in frame 18 skipped the PSG track there.
    EXPECT_FALSE(playback.loopFrame.has_value());
    EXPECT_EQ(playback.frameCount(), 33u);
    EXPECT_EQ(frameWrites(playback, 32), std::vector<ChipWrite>{psg(0x9F)});
}

TEST(Playback, TheSmallestSongEndsInItsFirstFrame) {
    const Playback playback = playBytes({0x00, 0x0B, 0x01, 0x00, 0x03, 0x02, 0x00, 0x0A, 0x00, 0x00, 0xF2}, 2);
    EXPECT_EQ(playback.frameCount(), 1u);
    EXPECT_TRUE(frameWrites(playback, 0).empty());
}

TEST(Playback, ASongThatNeverAdvancesIsRefused) {
    Bytes frozen = driversExampleSong();
    frozen[5] = 0x01;  // tempo 1: every frame is a stall
    EXPECT_THROW(playBytes(frozen, 1), song::SongFormatError);
}

}  // namespace
}  // namespace smpsforge::sound_driver
