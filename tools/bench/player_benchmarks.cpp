// The player on a song of three minutes: writing its VGM, and rendering its
// WAV against Game Music Emu alone rendering the same VGM to memory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "cli/program.h"
#include "player/audio_render.h"
#include "player/player.h"
#include "player_song.h"
#include "sound_driver/playback.h"
#include "vgm/vgm_writer.h"

namespace {

using namespace smpsforge;
using smps_writer::Bytes;

const Bytes& songBytes() {
    static const Bytes bytes = bench::busySong(false);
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
    const std::uint64_t frames = static_cast<std::uint64_t>(bench::playerSongRows) * 6 * 735 + 3 * 735;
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
