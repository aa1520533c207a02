#include "player/player.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "cli/program.h"
#include "player/audio_render.h"
#include "player/driver_data_files.h"
#include "sound_driver/playback.h"
#include "vgm/vgm_writer.h"

#ifndef SMPSFORGE_VERSION
#define SMPSFORGE_VERSION "unknown"
#endif

namespace smpsforge::player {
namespace {

constexpr const char* programName = "smpsforge-play";

std::string lowerCase(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string trackName(const song::TrackEntry& entry) {
    switch (entry.slot) {
        case song::Slot::dac: return "dac";
        case song::Slot::fm: return "fm" + std::to_string(entry.number);
        case song::Slot::psg: return "psg" + std::to_string(entry.number);
    }
    return {};
}

bool isTrackName(const std::string& name) {
    if (name == "dac") return true;
    const auto numbered = [&](const std::string& kind, char last) {
        return name.size() == kind.size() + 1 && name.starts_with(kind) && name.back() >= '1' && name.back() <= last;
    };
    return numbered("fm", '6') || numbered("psg", '3');
}

std::string duration(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%d:%04.1f", static_cast<int>(seconds) / 60, std::fmod(seconds, 60.0));
    return text;
}

// The progress of a render, on a terminal only, once it has taken a second.
class ProgressLine {
public:
    ProgressLine(std::string name, std::uint64_t total)
        : name_(std::move(name)), total_(total), start_(std::chrono::steady_clock::now()),
          terminal_(::isatty(STDERR_FILENO) != 0) {}
    ~ProgressLine() {
        if (shown_) std::cerr << "\n";
    }

    void operator()(std::uint64_t done) {
        if (!terminal_ || std::chrono::steady_clock::now() - start_ < std::chrono::seconds(1)) return;
        const int percent = static_cast<int>(100 * done / std::max<std::uint64_t>(total_, 1));
        if (shown_ && percent == percent_) return;
        shown_ = true;
        percent_ = percent;
        std::cerr << "\r" << programName << ": rendering " << name_ << ": " << percent << "%" << std::flush;
    }

private:
    std::string name_;
    std::uint64_t total_;
    std::chrono::steady_clock::time_point start_;
    bool terminal_;
    bool shown_ = false;
    int percent_ = -1;
};

sound_driver::DriverData driverDataFor(const PlayRequest& request) {
    return request.driverData.empty() ? sound_driver::standInDriverData() : loadDriverData(request.driverData);
}

std::vector<std::uint8_t> renderAudio(const std::vector<std::uint8_t>& vgm, const sound_driver::Playback& playback,
                                      const PlayRequest& request, AudioFormat format) {
    const std::uint64_t songFrames = playback.frameCount() * std::uint64_t{vgm::samplesPerFrame};
    const std::uint64_t fadeFrames =
        playback.loopFrame ? static_cast<std::uint64_t>(std::llround(request.fadeSeconds * audioRate)) : 0;
    std::vector<std::int16_t> pcm;
    {
        ProgressLine progress(request.output, songFrames + fadeFrames);  // its line ends with it
        pcm = renderVgm(vgm, songFrames + fadeFrames, std::ref(progress));
    }
    fadeOut(pcm, fadeFrames);
    std::cerr << programName << ": " << request.output << ": " << duration(static_cast<double>(songFrames + fadeFrames) / audioRate)
              << " of audio\n";
    return encodeAudio(pcm, format);
}

}  // namespace

OutputKind outputKindOf(const std::string& path) {
    const std::string extension = lowerCase(std::filesystem::path(path).extension().string());
    if (extension == ".vgm") return OutputKind::vgm;
    if (extension == ".wav") return OutputKind::wav;
    if (extension == ".flac") return OutputKind::flac;
    throw cli::UsageError("the output " + path + " must end in .vgm, .wav or .flac");
}

std::uint32_t mutedTracks(const std::string& names, const song::SongImage& song) {
    std::uint32_t mask = 0;
    std::size_t start = 0;
    while (start <= names.size() && !names.empty()) {
        const std::size_t comma = std::min(names.find(',', start), names.size());
        const std::string name = lowerCase(names.substr(start, comma - start));
        start = comma + 1;
        if (!isTrackName(name)) {
            throw cli::UsageError("--mute takes dac, fm1..fm6 and psg1..psg3, not \"" + name + "\"");
        }
        const auto entry = std::ranges::find_if(song.tracks, [&](const song::TrackEntry& e) { return trackName(e) == name; });
        if (entry == song.tracks.end()) throw cli::InputError("the song has no " + name + " track to mute");
        mask |= 1u << (entry - song.tracks.begin());
    }
    return mask;
}

void play(const PlayRequest& request) {
    const OutputKind kind = outputKindOf(request.output);
    const song::SongImage song = song::readSong(cli::readSongFile(request.song));
    const sound_driver::PlayOptions options{request.loops, mutedTracks(request.mute, song)};
    const sound_driver::DriverData data = driverDataFor(request);
    std::cerr << programName << ": driver data: " << data.description << "\n";

    const sound_driver::Playback playback = sound_driver::playSong(song, data, options);
    for (const std::string& notice : playback.notices) std::cerr << programName << ": note: " << notice << "\n";
    const vgm::VgmTags tags{std::filesystem::path(request.song).stem().string(),
                            std::string(programName) + " " + SMPSFORGE_VERSION,
                            "Played as the Sonic 1 68k sound driver plays it; driver data: " + data.description};
    const std::vector<std::uint8_t> vgmBytes = vgm::writeVgm(playback, data, tags);
    if (kind == OutputKind::vgm) {
        cli::writeWholeFile(request.output, vgmBytes, {request.song});
        return;
    }
    const auto audio = renderAudio(vgmBytes, playback, request, kind == OutputKind::wav ? AudioFormat::wav : AudioFormat::flac);
    cli::writeWholeFile(request.output, audio, {request.song});
}

}  // namespace smpsforge::player
