#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sound_driver/driver_data.h"
#include "sound_driver/playback.h"

namespace smpsforge::vgm {

inline constexpr std::uint32_t sampleRate = 44100;
inline constexpr std::uint32_t samplesPerFrame = sampleRate / sound_driver::framesPerSecond;  // 735
inline constexpr std::uint32_t ym2612Clock = 7670453;  // 53693175 / 7
inline constexpr std::uint32_t sn76489Clock = 3579545;

// The text of the GD3 tag.
struct VgmTags {
    std::string title;      // the song's name
    std::string converter;  // the program that wrote the file
    std::string notes;
};

// A VGM 1.50 log of the played song: the writes of frame k at sample 735 k,
// the DAC samples in one data block and played through the YM2612's DAC
// port (E0h seek, 8nh writes spaced at the Z80's rate), the loop point at
// the start of the playback's loop frame, and a GD3 tag.
std::vector<std::uint8_t> writeVgm(const sound_driver::Playback& playback,
                                   const sound_driver::DriverData& data, const VgmTags& tags);

}  // namespace smpsforge::vgm
