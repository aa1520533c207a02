#include "player/player.h"

#include <gtest/gtest.h>

#include "cli/program.h"
#include "support/smps_song.h"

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

}  // namespace
}  // namespace smpsforge::player
