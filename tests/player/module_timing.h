#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "support/vgm_reader.h"
#include "support/xm_writer.h"

namespace smpsforge::player {

// The notes of a module in song order: notes[channel][r] is the note byte
// of song row r (0: none, 97: key-off), the order list followed and each
// pattern ended after a row with a pattern break.
struct SongNotes {
    int rows = 0;
    std::optional<int> loopRow;  // the restart position's first song row, for a song that loops
    std::map<int, std::vector<std::uint8_t>> notes;
};

SongNotes songNotes(const testing::XmModule& module, bool loops);

// The song row that plays at step r from the start: past the end, a song
// that loops goes on from its loop row; nothing plays past the end of one
// that does not.
std::optional<int> rowAt(const SongNotes& song, int r);

// Events of one channel in a VGM, by frame (735 samples each).
struct ChannelEvents {
    std::vector<std::size_t> attacks;   // a note: FM key-on after a key-off; PSG tone; DAC start
    std::vector<std::size_t> releases;  // FM key-off with no key-on; PSG silence
};

ChannelEvents fmEvents(const testing::VgmFile& vgm, std::uint8_t code);
// `toneCode` receives the tone (C0h for the noise), `volumeCode` the volume.
ChannelEvents psgEvents(const testing::VgmFile& vgm, std::uint8_t toneCode, std::uint8_t volumeCode);
ChannelEvents dacEvents(const testing::VgmFile& vgm);

}  // namespace smpsforge::player
