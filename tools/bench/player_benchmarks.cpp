// The player on a song of three minutes: writing its VGM, and rendering its
// WAV against Game Music Emu alone rendering the same VGM to memory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "cli/program.h"
#include "core/voice_record.h"
#include "player/audio_render.h"
#include "player/player.h"
#include "smps_writer/smps_song.h"
#include "sound_driver/playback.h"
#include "vgm/vgm_writer.h"

namespace {

using namespace smpsforge;
using smps_writer::Bytes;
using smps_writer::SmpsTrack;

constexpr int songRows = 1800;  // six frames a row at 60 Hz: three minutes

// A busy song that stops after three minutes: five FM tracks and two PSG
// tracks with a note every row, the noise on every row, a drum every two.
Bytes threeMinuteSong() {
    smps_writer::SmpsSong song;
    for (int fm = 0; fm < 5; ++fm) {
        Bytes track = {0xEF, static_cast<std::uint8_t>(fm % 2)};
        for (int row = 0; row < songRows; ++row) {
            track.push_back(static_cast<std::uint8_t>(0xA5 + (row * (fm + 1)) % 24));
            if (row == 0) track.push_back(0x01);
        }
        track.push_back(0xF2);
        song.fm.push_back(SmpsTrack{track, 0, static_cast<std::uint8_t>(8 + fm)});
    }
    for (int psg = 0; psg < 2; ++psg) {
        Bytes track = {0xF5, static_cast<std::uint8_t>(3 + psg)};
        for (int row = 0; row < songRows; ++row) {
            track.push_back(static_cast<std::uint8_t>(0xB1 + (row * (psg + 2)) % 12));
            if (row == 0) track.push_back(0x01);
        }
        track.push_back(0xF2);
        song.psg.push_back(SmpsTrack{track, 0xDC, 2});
    }
    Bytes noise = {0xF3, 0xE7, 0xF5, 0x02, 0xD1, 0x01};
    noise.insert(noise.end(), songRows - 1, 0x01);
    noise.push_back(0xF2);
    song.psg.push_back(SmpsTrack{noise, 0x23, 3});
    Bytes drums;
    for (int row = 0; row < songRows; row += 2) {
        drums.push_back(row % 4 == 0 ? 0x81 : 0x82);
        if (row == 0) drums.push_back(0x02);
    }
    drums.push_back(0xF2);
    song.dac = drums;
    std::array<std::uint8_t, voiceRecordSize> voice{};
    voice[0] = 0x3C;
    for (int op = 0; op < 4; ++op) {
        voice[1 + op] = 0x01, voice[5 + op] = 0x1F, voice[9 + op] = 0x08;
        voice[13 + op] = 0x04, voice[17 + op] = 0x2F, voice[21 + op] = 0x18;
    }
    song.voices = {voice, voice};
    song.voices[1][0] = 0x07;
    return song.bytes();
}

const Bytes& songBytes() {
    static const Bytes bytes = threeMinuteSong();
    return bytes;
}

std::vector<std::uint8_t> vgmOf(const Bytes& bytes, const sound_driver::DriverData& data) {
    const song::SongImage song = song::readSong(bytes);
    const sound_driver::Playback playback = sound_driver::playSong(song, data, {});
    return vgm::writeVgm(playback, data, {"bench", "smpsforge-play", ""});
}

void writeVgmOfThreeMinutes(benchmark::State& state) {
    const sound_driver::DriverData data = sound_driver::standInDriverData();
    std::size_t size = 0;
    for (auto _ : state) {
        const auto vgm = vgmOf(songBytes(), data);
        size = vgm.size();
        benchmark::DoNotOptimize(vgm.data());
    }
    state.counters["vgm_bytes"] = static_cast<double>(size);
}
BENCHMARK(writeVgmOfThreeMinutes)->Unit(benchmark::kMillisecond);

void playThreeMinutes(benchmark::State& state) {
    const sound_driver::DriverData data = sound_driver::standInDriverData();
    for (auto _ : state) {
        const song::SongImage song = song::readSong(songBytes());
        benchmark::DoNotOptimize(sound_driver::playSong(song, data, {}).writes.data());
    }
}
BENCHMARK(playThreeMinutes)->Unit(benchmark::kMillisecond);

double secondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration: gme alone on the VGM, then the whole of smpsforge-play
// from the song file to the WAV file (read, play, VGM, gme, fade, encode,
// write). The iteration's time is the WAV's. Interference from the rest of
// the machine only adds time, so the fastest run of each is the best
// measure of its own cost; the ratio of the fastest is shown beside the
// ratio of the sums.
void wavAgainstGmeAlone(benchmark::State& state) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "smpsforge-bench-player";
    std::filesystem::create_directories(folder);
    const std::string songPath = (folder / "song.bin").string();
    cli::writeWholeFile(songPath, songBytes());
    const auto vgm = vgmOf(songBytes(), sound_driver::standInDriverData());
    const std::uint64_t frames = static_cast<std::uint64_t>(songRows) * 6 * 735 + 3 * 735;
    player::PlayRequest request;
    request.song = songPath;
    request.output = (folder / "song.wav").string();

    double gme = 0, wav = 0;
    double fastestGme = 1e9, fastestWav = 1e9;
    for (auto _ : state) {
        const double gmeSeconds = secondsOf([&] { benchmark::DoNotOptimize(player::renderVgm(vgm, frames).data()); });
        const double wavSeconds = secondsOf([&] { player::play(request); });
        gme += gmeSeconds;
        wav += wavSeconds;
        fastestGme = std::min(fastestGme, gmeSeconds);
        fastestWav = std::min(fastestWav, wavSeconds);
        state.SetIterationTime(wavSeconds);
    }
    state.counters["gme_fastest_s"] = fastestGme;
    state.counters["wav_fastest_s"] = fastestWav;
    state.counters["ratio_fastest"] = fastestWav / fastestGme;
    state.counters["ratio_sums"] = wav / gme;
    std::filesystem::remove_all(folder);
}
BENCHMARK(wavAgainstGmeAlone)->UseManualTime()->Iterations(5)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
