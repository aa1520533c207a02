#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace smpsforge::player {

inline constexpr int audioChannels = 2;
inline constexpr int audioRate = 44100;

// Called now and then with the sample frames rendered so far.
using RenderProgress = std::function<void(std::uint64_t done)>;

// Game Music Emu playing a VGM file at 44,100 Hz, 16-bit stereo
// interleaved, a stretch at a time, each event on the sample the file gives
// it. Playing past the file's end goes on from its loop point. The VGM is
// copied: it need not outlive the renderer. A file gme cannot play is a
// cli::InputError.
class VgmRenderer {
public:
    explicit VgmRenderer(std::span<const std::uint8_t> vgm);
    VgmRenderer(const VgmRenderer&) = delete;
    VgmRenderer& operator=(const VgmRenderer&) = delete;
    ~VgmRenderer();

    // The next into.size() / audioChannels sample frames.
    void render(std::span<std::int16_t> into);

private:
    struct Emulator;
    std::unique_ptr<Emulator> emulator_;
};

// The first `frames` sample frames of the VGM, in memory.
std::vector<std::int16_t> renderVgm(std::span<const std::uint8_t> vgm, std::uint64_t frames);

// A fade out to silence over the last `fadeFrames` of `totalFrames` sample
// frames, applied to each stretch of them as it passes.
class FadeOut {
public:
    FadeOut(std::uint64_t totalFrames, std::uint64_t fadeFrames);
    // `pcm` holds the frames from `firstFrame` on.
    void apply(std::span<std::int16_t> pcm, std::uint64_t firstFrame) const;

private:
    std::uint64_t start_;
    std::uint64_t frames_;
};

// Fades the last `frames` sample frames of the whole of `pcm` out.
void fadeOut(std::span<std::int16_t> pcm, std::uint64_t frames);

enum class AudioFormat { wav, flac };

// Writes 16-bit stereo samples at 44,100 Hz as a WAV or FLAC file, as they
// come, through libsndfile onto an open file that it may seek in (the
// temporary of a cli::OutputFile); `name` is the output's, for messages.
// A failed write is a cli::InputError.
class AudioEncoder {
public:
    AudioEncoder(int descriptor, AudioFormat format, std::string name);
    AudioEncoder(const AudioEncoder&) = delete;
    AudioEncoder& operator=(const AudioEncoder&) = delete;
    ~AudioEncoder();

    void write(std::span<const std::int16_t> pcm);
    // Completes the file (its header's lengths, the encoder's last block).
    void finish();

private:
    struct Sndfile;
    std::unique_ptr<Sndfile> file_;
    std::string name_;
};

// Renders `frames` sample frames, the last `fadeFrames` of them faded out,
// and encodes them a stretch at a time: the memory it takes does not grow
// with the length.
void renderAudio(VgmRenderer& renderer, std::uint64_t frames, std::uint64_t fadeFrames, AudioEncoder& out,
                 const RenderProgress& progress = {});

}  // namespace smpsforge::player
