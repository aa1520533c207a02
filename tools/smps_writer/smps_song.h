#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "core/voice_record.h"

namespace smps_writer {

using Bytes = std::vector<std::uint8_t>;

// A song file built in memory, laid out as the converter lays it out: the
// header, the FM tracks, the PSG tracks, the DAC track, then the voices.
// Tracks are given as their bytes; a jump inside a track is written with
// jumpBack().
struct SmpsTrack {
    Bytes bytes;
    std::uint8_t transposition = 0;
    std::uint8_t volume = 0;
    std::uint8_t envelope = 0;  // PSG entries only
};

struct SmpsSong {
    Bytes dac = {0xF2};
    std::vector<SmpsTrack> fm;
    std::vector<SmpsTrack> psg;
    std::vector<std::array<std::uint8_t, smpsforge::voiceRecordSize>> voices;

    Bytes bytes() const;
};

// F6h and the two bytes that jump back to `loopStart`, for a jump written
// at `jumpAt` (both offsets within the track).
Bytes jumpBack(std::size_t loopStart, std::size_t jumpAt);

// The bytes joined.
Bytes concat(std::initializer_list<Bytes> parts);

}  // namespace smps_writer
