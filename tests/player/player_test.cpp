#include "player/player.h"

#include <gtest/gtest.h>

#include "cli/program.h"
#include "sound_driver/driver_test_support.h"
#include "support/smps_song.h"
#include "test_songs.h"

namespace smpsforge::player {
namespace {

TEST(Player, TellsTheOutputByItsExtension) {
    EXPECT_EQ(outputKindOf("song.vgm"), OutputKind::vgm);
    EXPECT_EQ(outputKindOf("dir.x/Song.WAV"), OutputKind::wav);
    EXPECT_EQ(outputKindOf("song.flac"), OutputKind::flac);
    for (const char* path : {"song.mp3", "song", "vgm", "song.vgm.bak"}) {
        EXPECT_THROW(outputKindOf(path), cli::UsageError) << path;
    }
}

TEST(Player, MutesTheTracksNamed) {
    testing::SmpsSong song;
    song.fm = {testing::SmpsTrack{{0xF2}}, testing::SmpsTrack{{0xF2}}};
    song.psg = {testing::SmpsTrack{{0xF2}}};
    const auto image = song::readSong(song.bytes());
    EXPECT_EQ(mutedTracks("", image), 0u);
    EXPECT_EQ(mutedTracks("dac", image), 0b0001u);
    EXPECT_EQ(mutedTracks("FM2,psg1", image), 0b1100u);
    EXPECT_THROW(mutedTracks("fm7", image), cli::UsageError);
    EXPECT_THROW(mutedTracks("fm1,,", image), cli::UsageError);
    EXPECT_THROW(mutedTracks("fm3", image), cli::InputError);  // valid, but not in this song
}

struct RenderCase {
    const char* name;
    testing::SmpsSong song;
    int passes;
    int passesRendered;  // 0: the passes asked for
};

// What is rendered must play, looped, as the passes asked for; then it may
// hold fewer passes.
TEST(Player, RendersTheFewestPassesWhoseLoopPlaysTheAskedOnes) {
    const RenderCase cases[] = {
        // Its first pass follows the intro's kick, played with the voice load;
        // the second follows a kick like the third's.
        {"aligned loops", test_songs::alignedLoops(), 20, 2},
        {"aligned loops, two passes", test_songs::alignedLoops(), 2, 0},
        {"unaligned loops", test_songs::unalignedLoops(), 20, 0},
    };
    for (const RenderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const song::SongImage image = song::readSong(c.song.bytes());
        const sound_driver::PlayOptions options{c.passes, 0};
        const sound_driver::Playback asked = sound_driver::playSong(image, sound_driver::standIns(), options);
        const sound_driver::Playback rendered = playbackToRender(image, sound_driver::standIns(), options, asked);
        const sound_driver::Playback expected = sound_driver::playSong(
            image, sound_driver::standIns(), {c.passesRendered == 0 ? c.passes : c.passesRendered, 0});
        EXPECT_EQ(rendered.frameCount(), expected.frameCount());
        EXPECT_EQ(rendered.loopFrame, expected.loopFrame);
        EXPECT_EQ(rendered.writes, expected.writes);
    }
}

}  // namespace
}  // namespace smpsforge::player
