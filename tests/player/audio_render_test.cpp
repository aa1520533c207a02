// Game Music Emu playing the VGM of a song, and the audio files made of it.
#include "player/audio_render.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>

#include "cli/program.h"
#include "sound_driver/driver_test_support.h"
#include "support/temp_dir.h"
#include "test_songs.h"
#include "vgm/vgm_writer.h"

namespace smpsforge::player {
namespace {

using testing::SmpsSong;
using testing::SmpsTrack;

constexpr std::size_t samplesPerRow = 6 * 735;

// Rows 0-3 sound (FM, PSG and a kick), rows 4-11 rest, rows 12-15 sound.
SmpsSong soundRestSound() {
    SmpsSong song;
    song.fm = {SmpsTrack{{0xEF, 0x00, 0xB1, 0x04, 0x80, 0x08, 0xB1, 0x04, 0xF2}}};
    song.psg = {SmpsTrack{{0xBA, 0x04, 0x80, 0x08, 0xBA, 0x04, 0xF2}, 0xDC, 0}};
    song.dac = {0x81, 0x04, 0x80, 0x08, 0x81, 0x04, 0xF2};
    song.voices = {test_songs::plainVoice()};
    return song;
}

std::vector<std::int16_t> rendered(const SmpsSong& song, std::size_t frames) {
    const auto playback = sound_driver::play(song);
    const auto vgm = vgm::writeVgm(playback, sound_driver::standIns(), {});
    return renderVgm(vgm, frames);
}

double rms(const std::vector<std::int16_t>& pcm, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from * audioChannels; i < to * audioChannels; ++i) sum += double(pcm[i]) * pcm[i];
    return std::sqrt(sum / static_cast<double>((to - from) * audioChannels));
}

TEST(AudioRender, SoundsWhereNotesPlayAndIsSilentWhereTheSongRests) {
    const auto pcm = rendered(soundRestSound(), 17 * samplesPerRow);
    ASSERT_EQ(pcm.size(), 17 * samplesPerRow * audioChannels);
    EXPECT_GT(rms(pcm, 735, 4 * samplesPerRow), 1000.0);
    // The release and the kick's end take a few frames.
    EXPECT_LT(rms(pcm, 5 * samplesPerRow, 12 * samplesPerRow), 20.0);
    EXPECT_GT(rms(pcm, 12 * samplesPerRow + 735, 16 * samplesPerRow), 1000.0);
    EXPECT_LT(rms(pcm, 16 * samplesPerRow + 4 * 735, 17 * samplesPerRow), 20.0);
}

TEST(AudioRender, EachChannelSoundsOnItsOwn) {
    for (std::uint32_t unmuted : {0b001u, 0b010u, 0b100u}) {
        SCOPED_TRACE(unmuted);
        const auto playback = sound_driver::play(soundRestSound(), 1, ~unmuted & 0b111);
        const auto pcm = renderVgm(vgm::writeVgm(playback, sound_driver::standIns(), {}), 4 * samplesPerRow);
        EXPECT_GT(rms(pcm, 735, 2 * samplesPerRow), 300.0);
    }
}

TEST(AudioRender, FadesTheEndOutToSilence) {
    std::vector<std::int16_t> pcm(2 * 1000, 10000);
    fadeOut(pcm, 500);
    EXPECT_EQ(pcm[2 * 499], 10000);
    EXPECT_LT(pcm[2 * 750], 10000 / 2);
    EXPECT_EQ(pcm.back(), 0);
    for (std::size_t i = 2 * 500 + 2; i < pcm.size(); i += 2) EXPECT_LE(pcm[i], pcm[i - 2]);
}

TEST(AudioRender, AFadeAppliedStretchByStretchIsTheWholeFade) {
    constexpr std::size_t frames = 1000;
    std::vector<std::int16_t> whole(2 * frames, 10000);
    fadeOut(whole, 500);
    for (const std::size_t stretch : {std::size_t{1}, std::size_t{7}, std::size_t{499}, std::size_t{4096}}) {
        SCOPED_TRACE(stretch);
        std::vector<std::int16_t> pcm(2 * frames, 10000);
        const FadeOut fade(frames, 500);
        for (std::size_t first = 0; first < frames; first += stretch) {
            const std::size_t count = std::min(stretch, frames - first);
            fade.apply(std::span(pcm).subspan(2 * first, 2 * count), first);
        }
        EXPECT_EQ(pcm, whole);
    }
}

// Reads an audio file back through libsndfile.
std::vector<std::int16_t> decoded(const std::string& path, SF_INFO& info) {
    SNDFILE* in = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(in, nullptr);
    if (in == nullptr) return {};
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_short(in, pcm.data(), info.frames);
    sf_close(in);
    return pcm;
}

// The samples written by the encoder as they come, in stretches of `stretch` frames.
void encode(const std::string& path, std::span<const std::int16_t> pcm, AudioFormat format, std::size_t stretch) {
    cli::OutputFile output(path);
    AudioEncoder encoder(output.descriptor(), format, path);
    for (std::size_t at = 0; at < pcm.size(); at += 2 * stretch) {
        encoder.write(pcm.subspan(at, std::min(2 * stretch, pcm.size() - at)));
    }
    encoder.finish();
    output.commit();
}

TEST(AudioRender, WavAndFlacHoldTheSamplesAt44100HzIn16BitStereo) {
    const auto pcm = rendered(soundRestSound(), 2 * samplesPerRow);
    smpsforge::testing::TempDir dir;
    for (const AudioFormat format : {AudioFormat::wav, AudioFormat::flac}) {
        SCOPED_TRACE(format == AudioFormat::wav ? "WAV" : "FLAC");
        const std::string path = dir.file(format == AudioFormat::wav ? "audio.wav" : "audio.flac");
        encode(path, pcm, format, 1000);
        SF_INFO info{};
        const auto back = decoded(path, info);
        EXPECT_EQ(info.samplerate, 44100);
        EXPECT_EQ(info.channels, 2);
        EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
        EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, format == AudioFormat::wav ? SF_FORMAT_WAV : SF_FORMAT_FLAC);
        EXPECT_EQ(back, pcm);
    }
}

// The render streamed into the encoder, stretch by stretch, is the render
// of the whole in memory with the whole faded.
TEST(AudioRender, AStreamedRenderIsTheWholeRenderFaded) {
    const auto playback = sound_driver::play(soundRestSound());
    const auto vgm = vgm::writeVgm(playback, sound_driver::standIns(), {});
    constexpr std::uint64_t frames = 20 * samplesPerRow + 123;  // past the end, and no whole stretch
    constexpr std::uint64_t fade = 3 * samplesPerRow;
    auto expected = renderVgm(vgm, frames);
    fadeOut(expected, fade);

    smpsforge::testing::TempDir dir;
    const std::string path = dir.file("song.wav");
    {
        cli::OutputFile output(path);
        AudioEncoder encoder(output.descriptor(), AudioFormat::wav, path);
        VgmRenderer renderer(vgm);
        std::uint64_t lastProgress = 0;
        renderAudio(renderer, frames, fade, encoder, [&](std::uint64_t done) { lastProgress = done; });
        output.commit();
        EXPECT_EQ(lastProgress, frames);
    }
    SF_INFO info{};
    EXPECT_EQ(decoded(path, info), expected);
    EXPECT_EQ(info.frames, static_cast<sf_count_t>(frames));
}

TEST(AudioRender, RefusesWhatIsNoVgm) {
    const std::vector<std::uint8_t> notVgm(256, 0x41);
    EXPECT_THROW(renderVgm(notVgm, 10), cli::InputError);
}

}  // namespace
}  // namespace smpsforge::player
