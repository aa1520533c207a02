#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "songfile/song_reader.h"
#include "sound_driver/driver_data.h"
#include "sound_driver/playback.h"
#include "support/smps_song.h"

namespace smpsforge::sound_driver {

using testing::Bytes;

inline const DriverData& standIns() {
    static const DriverData data = standInDriverData();
    return data;
}

inline Playback play(const testing::SmpsSong& song, int passes = 1, std::uint32_t muted = 0) {
    return playSong(song::readSong(song.bytes()), standIns(), PlayOptions{passes, muted});
}

inline ChipWrite ym0(std::uint8_t reg, std::uint8_t value) { return {Target::ymPort0, reg, value}; }
inline ChipWrite ym1(std::uint8_t reg, std::uint8_t value) { return {Target::ymPort1, reg, value}; }
inline ChipWrite psg(std::uint8_t value) { return {Target::psg, 0, value}; }

// The writes of frame k, without the load writes of frame 0.
inline std::vector<ChipWrite> frameWrites(const Playback& playback, std::size_t k) {
    const auto writes = playback.frame(k);
    const std::size_t skip = k == 0 ? playback.loadWriteCount : 0;
    return {writes.begin() + static_cast<long>(skip), writes.end()};
}

// The frames that hold a write the predicate accepts.
inline std::vector<std::size_t> framesWith(const Playback& playback,
                                           const std::function<bool(const ChipWrite&)>& accepts) {
    std::vector<std::size_t> frames;
    for (std::size_t k = 0; k < playback.frameCount(); ++k) {
        const auto writes = frameWrites(playback, k);
        if (std::ranges::any_of(writes, accepts)) frames.push_back(k);
    }
    return frames;
}

inline std::function<bool(const ChipWrite&)> is(ChipWrite write) {
    return [write](const ChipWrite& w) { return w == write; };
}

// A voice whose bytes are all different: byte i is 10h + i, but byte 0,
// which holds the algorithm.
inline std::array<std::uint8_t, 25> numberedVoice(std::uint8_t algorithm) {
    std::array<std::uint8_t, 25> voice{};
    for (std::size_t i = 0; i < voice.size(); ++i) voice[i] = static_cast<std::uint8_t>(0x10 + i);
    voice[0] = static_cast<std::uint8_t>(0x38 | algorithm);
    return voice;
}

}  // namespace smpsforge::sound_driver
