#pragma once

#include <cstdint>
#include <string>

#include "songfile/song_reader.h"

namespace smpsforge::player {

// What smpsforge-play is asked to do.
struct PlayRequest {
    std::string song;
    std::string output;
    int loops = 2;             // passes of the loop
    double fadeSeconds = 5.0;  // after the passes, in audio output
    std::string driverData;    // empty: the stand-ins
    std::string mute;          // track names, comma-separated
};

enum class OutputKind { vgm, wav, flac };

// By the output's extension, in any case; another one is a cli::UsageError.
OutputKind outputKindOf(const std::string& path);

// The header entries named in a list such as "fm1,psg3,dac", as a mask of
// bits by entry. An unknown name is a cli::UsageError, a track the song does
// not have a cli::InputError.
std::uint32_t mutedTracks(const std::string& names, const song::SongImage& song);

// Reads the song, plays it and writes the output; tells on standard error
// which driver data it used and what it could not play as the console would.
void play(const PlayRequest& request);

}  // namespace smpsforge::player
