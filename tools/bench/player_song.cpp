/*
 * Builds a song in memory from track bytes worked out by row arithmetic, with nothing random, so
 * equal arguments give equal songs. Each FM, PSG, noise and drum track is filled row by row,
 * closed by the same ending step and handed to the song, which turns the whole into bytes.
 */
#include "player_song.h"

#include "core/voice_record.h"

namespace smpsforge::bench {
namespace {

using smps_writer::Bytes;
using smps_writer::SmpsTrack;

// The track's end: a stop, or a jump back to its first byte.
void endTrack(Bytes& track, bool loops) {
    if (!loops) {
        track.push_back(0xF2);
        return;
    }
    // The jump is worked out from the track's size before its own bytes are appended.
    const Bytes jump = smps_writer::jumpBack(0, track.size());
    track.insert(track.end(), jump.begin(), jump.end());
}

// All four operators get the same values, filling bytes 1 to 24; later bytes stay zero.
std::array<std::uint8_t, voiceRecordSize> busyVoice(std::uint8_t algorithm) {
    std::array<std::uint8_t, voiceRecordSize> voice{};
    voice[0] = algorithm;
    for (int op = 0; op < 4; ++op) {
        voice[1 + op] = 0x01, voice[5 + op] = 0x1F, voice[9 + op] = 0x08;
        voice[13 + op] = 0x04, voice[17 + op] = 0x2F, voice[21 + op] = 0x18;
    }
    return voice;
}

}  // namespace

Bytes busySong(bool loops) {
    smps_writer::SmpsSong song;
    for (int fm = 0; fm < 5; ++fm) {
        // Tracks alternate between voices 0 and 1, so the song must hold at least two voices.
        Bytes track = {0xEF, static_cast<std::uint8_t>(fm % 2)};
        for (int row = 0; row < playerSongRows; ++row) {
            // Steps differ per track: with fm 2, row 10 gives 30 % 24 = 6, so 0xAB.
            track.push_back(static_cast<std::uint8_t>(0xA5 + (row * (fm + 1)) % 24));
            // Only the first note carries a duration; later notes reuse it.
            if (row == 0) track.push_back(0x01);
        }
        endTrack(track, loops);
        song.fm.push_back(SmpsTrack{track, 0, static_cast<std::uint8_t>(8 + fm)});
    }
    for (int psg = 0; psg < 2; ++psg) {
        Bytes track = {0xF5, static_cast<std::uint8_t>(3 + psg)};
        for (int row = 0; row < playerSongRows; ++row) {
            track.push_back(static_cast<std::uint8_t>(0xB1 + (row * (psg + 2)) % 12));
            if (row == 0) track.push_back(0x01);
        }
        endTrack(track, loops);
        song.psg.push_back(SmpsTrack{track, 0xDC, 2});
    }
    Bytes noise = {0xF3, 0xE7, 0xF5, 0x02, 0xD1, 0x01};
    // One row fewer, because the opening bytes already hold the first row's duration.
    noise.insert(noise.end(), playerSongRows - 1, 0x01);
    endTrack(noise, loops);
    song.psg.push_back(SmpsTrack{noise, 0x23, 3});
    Bytes drums;
    for (int row = 0; row < playerSongRows; row += 2) {
        drums.push_back(row % 4 == 0 ? 0x81 : 0x82);
        // Each drum lasts two rows, matching the loop's step.
        if (row == 0) drums.push_back(0x02);
    }
    endTrack(drums, loops);
    song.dac = drums;
    song.voices = {busyVoice(0x3C), busyVoice(0x07)};
    return song.bytes();
}

}  // namespace smpsforge::bench
