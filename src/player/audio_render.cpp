#include "player/audio_render.h"

#include <gme/gme.h>
#include <sndfile.h>

#include <algorithm>

#include "cli/program.h"

namespace smpsforge::player {
namespace {

constexpr std::size_t chunkFrames = 4096;

// Game Music Emu 0.6 turns VGM time into the YM2612's samples with the
// factor (2 + round(4096 * fmRate / vgmRate)) / 4096, where fmRate is the
// output rate and vgmRate = round(44100 * tempo). The 2 makes it read 4096
// samples of the file for every 4098 it plays at tempo 1: 0.049 % slow,
// 29 ms a minute, and the PSG and the DAC follow the same time. At a tempo
// that makes vgmRate 44,119 the rounded part is 4094 and the factor exactly
// 1. The PSG and DAC writes it places within one of its 1/30 s frames land
// up to 0.6 samples early by that tempo, which does not add up.
constexpr double gmeTempo = 44119.0 / 44100.0;

void requireGme(gme_err_t error, const char* what) {
    if (error != nullptr) throw cli::InputError(std::string(what) + ": " + error);
}

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

}  // namespace

struct VgmRenderer::Emulator {
    struct Deleter {
        void operator()(Music_Emu* emu) const { gme_delete(emu); }
    };
    std::unique_ptr<Music_Emu, Deleter> emu;
};

VgmRenderer::VgmRenderer(std::span<const std::uint8_t> vgm) : emulator_(std::make_unique<Emulator>()) {
    Music_Emu* opened = nullptr;
    requireGme(gme_open_data(vgm.data(), static_cast<long>(vgm.size()), &opened, audioRate),
               "Game Music Emu cannot open the VGM");
    emulator_->emu.reset(opened);
    // The whole length is ours to choose: no end at the file's length, no
    // end or skip at silence.
    gme_set_autoload_playback_limit(opened, 0);
    gme_ignore_silence(opened, 1);
    gme_set_tempo(opened, gmeTempo);
    requireGme(gme_start_track(opened, 0), "Game Music Emu cannot play the VGM");
}

VgmRenderer::~VgmRenderer() = default;

void VgmRenderer::render(std::span<std::int16_t> into) {
    for (std::size_t done = 0; done < into.size();) {
        const std::size_t now = std::min(chunkFrames * audioChannels, into.size() - done);
        requireGme(gme_play(emulator_->emu.get(), static_cast<int>(now), into.data() + done),
                   "Game Music Emu stopped playing");
        done += now;
    }
}

std::vector<std::int16_t> renderVgm(std::span<const std::uint8_t> vgm, std::uint64_t frames) {
    VgmRenderer renderer(vgm);
    std::vector<std::int16_t> pcm(frames * audioChannels);
    renderer.render(pcm);
    return pcm;
}

FadeOut::FadeOut(std::uint64_t totalFrames, std::uint64_t fadeFrames)
    : start_(totalFrames - std::min(fadeFrames, totalFrames)), frames_(std::min(fadeFrames, totalFrames)) {}

void FadeOut::apply(std::span<std::int16_t> pcm, std::uint64_t firstFrame) const {
    const std::uint64_t count = pcm.size() / audioChannels;
    for (std::uint64_t k = firstFrame < start_ ? start_ - firstFrame : 0; k < count; ++k) {
        const std::uint64_t i = firstFrame + k - start_;
        if (i >= frames_) break;
        // A quadratic curve: it sounds more even than a straight line.
        const double left = 1.0 - static_cast<double>(i + 1) / static_cast<double>(frames_);
        const double gain = left * left;
        for (int c = 0; c < audioChannels; ++c) {
            std::int16_t& sample = pcm[k * audioChannels + static_cast<std::uint64_t>(c)];
            sample = static_cast<std::int16_t>(sample * gain);
        }
    }
}

void fadeOut(std::span<std::int16_t> pcm, std::uint64_t frames) {
    FadeOut(pcm.size() / audioChannels, frames).apply(pcm, 0);
}

struct AudioEncoder::Sndfile {
    std::unique_ptr<SNDFILE, SndfileCloser> file;
};

AudioEncoder::AudioEncoder(int descriptor, AudioFormat format, std::string name)
    : file_(std::make_unique<Sndfile>()), name_(std::move(name)) {
    SF_INFO info{};
    info.samplerate = audioRate;
    info.channels = audioChannels;
    info.format = (format == AudioFormat::wav ? SF_FORMAT_WAV : SF_FORMAT_FLAC) | SF_FORMAT_PCM_16;
    // The descriptor stays the caller's to close.
    file_->file.reset(sf_open_fd(descriptor, SFM_WRITE, &info, SF_FALSE));
    if (!file_->file) throw cli::InputError("cannot encode " + name_ + ": " + sf_strerror(nullptr));
}

AudioEncoder::~AudioEncoder() = default;

void AudioEncoder::write(std::span<const std::int16_t> pcm) {
    const auto frames = static_cast<sf_count_t>(pcm.size() / audioChannels);
    if (sf_writef_short(file_->file.get(), pcm.data(), frames) != frames) {
        throw cli::InputError("cannot write " + name_ + ": " + sf_strerror(file_->file.get()));
    }
}

void AudioEncoder::finish() {
    const int error = sf_close(file_->file.release());
    if (error != 0) throw cli::InputError("cannot write " + name_ + ": " + sf_error_number(error));
}

void renderAudio(VgmRenderer& renderer, std::uint64_t frames, std::uint64_t fadeFrames, AudioEncoder& out,
                 const RenderProgress& progress) {
    const FadeOut fade(frames, fadeFrames);
    std::vector<std::int16_t> chunk(chunkFrames * audioChannels);
    for (std::uint64_t done = 0; done < frames;) {
        const std::uint64_t now = std::min<std::uint64_t>(chunkFrames, frames - done);
        const std::span<std::int16_t> part(chunk.data(), now * audioChannels);
        renderer.render(part);
        fade.apply(part, done);
        out.write(part);
        done += now;
        if (progress) progress(done);
    }
    out.finish();
}

}  // namespace smpsforge::player
