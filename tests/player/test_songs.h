#pragma once

// Songs built for the player's tests, with one row six frames long.
#include <array>
#include <cstdint>

#include "core/voice_record.h"
#include "support/smps_song.h"

namespace smpsforge::player::test_songs {

using testing::Bytes;
using testing::SmpsSong;
using testing::SmpsTrack;

// A voice that sounds at once and stops at once: algorithm 7, full level,
// fastest attack and release.
inline std::array<std::uint8_t, voiceRecordSize> plainVoice() {
    std::array<std::uint8_t, voiceRecordSize> voice{};
    voice[0] = 0x07;
    for (int op = 0; op < 4; ++op) {
        voice[1 + op] = 0x01;   // MUL 1
        voice[5 + op] = 0x1F;   // AR
        voice[17 + op] = 0x0F;  // RR
        voice[21 + op] = 0x10;  // TL
    }
    return voice;
}

// FM, PSG and DAC loops of four rows each, the PSG's from row 1 after a
// rest, so that every pass repeats the one before; the kick on each pass's
// last row plays on into the next pass, and the one in the intro into the
// first.
inline SmpsSong alignedLoops() {
    SmpsSong song;
    song.fm = {SmpsTrack{testing::concat({{0xEF, 0x00, 0xB1, 0x02, 0x80, 0x01, 0xB5, 0x01}, testing::jumpBack(2, 8)})}};
    song.psg = {SmpsTrack{testing::concat({{0x80, 0x01, 0xBA, 0x02, 0x80, 0x02}, testing::jumpBack(2, 6)})}};
    song.dac = testing::concat({{0x81, 0x03, 0x82, 0x01}, testing::jumpBack(0, 4)});
    song.voices = {plainVoice()};
    return song;
}

// An FM loop of two rows beside PSG and DAC loops of three: a pass is three
// rows, and the writes repeat only every six.
inline SmpsSong unalignedLoops() {
    SmpsSong song;
    song.fm = {SmpsTrack{testing::concat({{0xEF, 0x00, 0xB1, 0x01, 0x80, 0x01}, testing::jumpBack(2, 6)})}};
    song.psg = {SmpsTrack{testing::concat({{0xBA, 0x02, 0x80, 0x01}, testing::jumpBack(0, 4)})}};
    song.dac = testing::concat({{0x81, 0x01, 0x80, 0x02}, testing::jumpBack(0, 4)});
    song.voices = {plainVoice()};
    return song;
}

}  // namespace smpsforge::player::test_songs
