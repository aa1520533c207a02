#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace smpsforge::player {

inline constexpr int audioChannels = 2;
inline constexpr int audioRate = 44100;

// Called now and then with the sample frames rendered so far.
using RenderProgress = std::function<void(std::uint64_t done)>;

// Plays a VGM file through Game Music Emu for `frames` sample frames at
// 44,100 Hz: 16-bit stereo, interleaved. Playing past the file's end goes on
// from its loop point. A file gme cannot play is a cli::InputError.
std::vector<std::int16_t> renderVgm(std::span<const std::uint8_t> vgm, std::uint64_t frames,
                                    const RenderProgress& progress = {});

// Fades the last `frames` sample frames out to silence.
void fadeOut(std::span<std::int16_t> pcm, std::uint64_t frames);

enum class AudioFormat { wav, flac };

// The samples as a whole 16-bit stereo WAV or FLAC file.
std::vector<std::uint8_t> encodeAudio(std::span<const std::int16_t> pcm, AudioFormat format);

}  // namespace smpsforge::player
