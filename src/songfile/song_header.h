#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace smpsforge {

// The header of an SMPS song file: the voice pointer, the channel counts, the
// timing bytes and one entry per channel. Every pointer is a big-endian offset
// from the start of the file. Until a channel's piece is written its pointer
// field holds a two-character placeholder, so that a file left behind by a
// failed conversion shows which pointers were never filled in.
class SongHeader {
public:
    // What the user gave one FM or PSG channel.
    struct ChannelEntry {
        std::uint8_t transposition;
        std::uint8_t volume;
    };
    // The timing bytes: the tempo divider every track starts with and the
    // main tempo of the driver's tempo step; the converter's by default.
    struct Tempo {
        std::uint8_t divider;
        std::uint8_t mainTempo;
    };
    static const Tempo converterTempo;

    void setTempo(Tempo tempo) { tempo_ = tempo; }

    void addFm(ChannelEntry entry) { fm_.push_back(entry); }
    void addPsg(ChannelEntry entry) { psg_.push_back(entry); }
    int fmCount() const { return static_cast<int>(fm_.size()); }
    int psgCount() const { return static_cast<int>(psg_.size()); }

    // The header as it is written before any piece: 10 + 4F + 6P bytes.
    std::vector<std::uint8_t> bytes() const;

private:
    std::vector<ChannelEntry> fm_;
    std::vector<ChannelEntry> psg_;
    Tempo tempo_ = converterTempo;
};

namespace song_layout {

inline constexpr std::uint8_t tempo = 0x02;
// The transposition byte of the PSG noise channel, which is never asked.
inline constexpr std::uint8_t noiseTransposition = 0x23;
// Every pointer lies in 0..32767: no piece may start at this offset or
// beyond, and no file copied into the song may be this long.
inline constexpr std::size_t pieceLimit = 32768;

inline constexpr std::size_t voicePointerOffset = 0;
inline constexpr std::size_t dacPointerOffset = 6;
// FM channel i counts from 1.
constexpr std::size_t fmPointerOffset(int fmChannel) {
    return static_cast<std::size_t>(4 * fmChannel + 6);
}
// PSG channel j counts from 1; its entries follow all fmCount FM entries.
constexpr std::size_t psgPointerOffset(int fmCount, int psgChannel) {
    return static_cast<std::size_t>(4 * fmCount + 6 * psgChannel + 4);
}

// A transposition of -127..+128 semitones as its header byte: negative
// values are stored as t + 256.
constexpr std::uint8_t transpositionByte(int semitones) {
    return static_cast<std::uint8_t>(semitones < 0 ? semitones + 256 : semitones);
}
// The semitones a header byte stands for: 80h is +128, the bytes above it
// the negative transpositions.
constexpr int transpositionSemitones(std::uint8_t byte) { return byte <= 0x80 ? byte : byte - 256; }
static_assert(transpositionSemitones(transpositionByte(-127)) == -127);
static_assert(transpositionSemitones(transpositionByte(128)) == 128);

}  // namespace song_layout
}  // namespace smpsforge
