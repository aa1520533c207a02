#include "player/audio_render.h"

#include <gme/gme.h>
#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "cli/program.h"

namespace smpsforge::player {
namespace {

constexpr std::size_t chunkFrames = 4096;

struct GmeDeleter {
    void operator()(Music_Emu* emu) const { gme_delete(emu); }
};
using Emulator = std::unique_ptr<Music_Emu, GmeDeleter>;

void requireGme(gme_err_t error, const char* what) {
    if (error != nullptr) throw cli::InputError(std::string(what) + ": " + error);
}

// A file in memory for libsndfile to write into.
struct MemoryFile {
    std::vector<std::uint8_t> bytes;
    sf_count_t position = 0;
};

sf_count_t memoryLength(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size()); }

sf_count_t memorySeek(sf_count_t offset, int whence, void* user) {
    auto& file = *static_cast<MemoryFile*>(user);
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? file.position
                                                                        : static_cast<sf_count_t>(file.bytes.size());
    file.position = std::max<sf_count_t>(0, base + offset);
    return file.position;
}

sf_count_t memoryRead(void* into, sf_count_t count, void* user) {
    auto& file = *static_cast<MemoryFile*>(user);
    const auto size = static_cast<sf_count_t>(file.bytes.size());
    const sf_count_t got = std::clamp<sf_count_t>(size - file.position, 0, count);
    std::memcpy(into, file.bytes.data() + file.position, static_cast<std::size_t>(got));
    file.position += got;
    return got;
}

sf_count_t memoryWrite(const void* from, sf_count_t count, void* user) {
    auto& file = *static_cast<MemoryFile*>(user);
    const auto end = static_cast<std::size_t>(file.position + count);
    if (file.bytes.size() < end) file.bytes.resize(end);
    std::memcpy(file.bytes.data() + file.position, from, static_cast<std::size_t>(count));
    file.position += count;
    return count;
}

sf_count_t memoryTell(void* user) { return static_cast<MemoryFile*>(user)->position; }

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

}  // namespace

std::vector<std::int16_t> renderVgm(std::span<const std::uint8_t> vgm, std::uint64_t frames,
                                    const RenderProgress& progress) {
    Music_Emu* opened = nullptr;
    requireGme(gme_open_data(vgm.data(), static_cast<long>(vgm.size()), &opened, audioRate), "Game Music Emu cannot open the VGM");
    const Emulator emu(opened);
    // The whole length is ours to choose: no end at the file's length, no
    // end or skip at silence.
    gme_set_autoload_playback_limit(emu.get(), 0);
    gme_ignore_silence(emu.get(), 1);
    requireGme(gme_start_track(emu.get(), 0), "Game Music Emu cannot play the VGM");

    std::vector<std::int16_t> pcm(frames * audioChannels);
    for (std::uint64_t done = 0; done < frames;) {
        const std::uint64_t now = std::min<std::uint64_t>(chunkFrames, frames - done);
        requireGme(gme_play(emu.get(), static_cast<int>(now * audioChannels), pcm.data() + done * audioChannels),
              "Game Music Emu stopped playing");
        done += now;
        if (progress) progress(done);
    }
    return pcm;
}

void fadeOut(std::span<std::int16_t> pcm, std::uint64_t frames) {
    const std::uint64_t total = pcm.size() / audioChannels;
    frames = std::min(frames, total);
    for (std::uint64_t i = 0; i < frames; ++i) {
        // A quadratic curve: it sounds more even than a straight line.
        const double left = 1.0 - static_cast<double>(i + 1) / static_cast<double>(frames);
        const double gain = left * left;
        for (int c = 0; c < audioChannels; ++c) {
            std::int16_t& sample = pcm[(total - frames + i) * audioChannels + static_cast<std::uint64_t>(c)];
            sample = static_cast<std::int16_t>(sample * gain);
        }
    }
}

std::vector<std::uint8_t> encodeAudio(std::span<const std::int16_t> pcm, AudioFormat format) {
    SF_VIRTUAL_IO io = {memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};
    MemoryFile file;
    SF_INFO info{};
    info.samplerate = audioRate;
    info.channels = audioChannels;
    info.format = (format == AudioFormat::wav ? SF_FORMAT_WAV : SF_FORMAT_FLAC) | SF_FORMAT_PCM_16;
    {
        const std::unique_ptr<SNDFILE, SndfileCloser> out(sf_open_virtual(&io, SFM_WRITE, &info, &file));
        if (!out) throw cli::InputError(std::string("cannot encode the audio: ") + sf_strerror(nullptr));
        const auto frames = static_cast<sf_count_t>(pcm.size() / audioChannels);
        if (sf_writef_short(out.get(), pcm.data(), frames) != frames) {
            throw cli::InputError(std::string("cannot encode the audio: ") + sf_strerror(out.get()));
        }
    }
    return std::move(file.bytes);
}

}  // namespace smpsforge::player
