#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "xm/module_bytes.h"
#include "xm/xm_format.h"

// The instruments of an XM module: each instrument header, its sample
// headers and, in the current layout, its samples' data after them. Only the
// headers are read; sample data is stepped over.
namespace smpsforge::xm {

// Offsets from the start of an instrument header (whose length field, at 0,
// counts itself). Those of the name and the sample count are with the
// format's other fields; the rest are present only when the instrument has
// samples.
namespace instrument_header {
inline constexpr std::size_t sizeField = 0;
inline constexpr std::size_t noteSamples = 33;  // 96 bytes: the sample of each note, C-0 first
inline constexpr std::size_t volumeEnvelopePoints = 129;  // 12 points: tick and value, 16 bits each
inline constexpr std::size_t volumePointCount = 225;
inline constexpr std::size_t volumeSustainPoint = 227;
inline constexpr std::size_t volumeLoopStart = 228;
inline constexpr std::size_t volumeLoopEnd = 229;
inline constexpr std::size_t volumeEnvelopeType = 233;
inline constexpr std::size_t vibratoType = 235;
inline constexpr std::size_t vibratoSweep = 236;
inline constexpr std::size_t vibratoDepth = 237;
inline constexpr std::size_t vibratoRate = 238;
inline constexpr std::size_t fadeout = 239;  // 16 bits
// FastTracker 2 reads at most this much of a header and skips the rest; the
// fields a shorter header leaves out read as 0.
inline constexpr std::size_t longest = 263;
inline constexpr std::size_t sizeFieldLength = 4;
}  // namespace instrument_header

// The bits of an envelope's type byte.
inline constexpr std::uint8_t envelopeOn = 0x01;
inline constexpr std::uint8_t envelopeSustains = 0x02;
inline constexpr std::uint8_t envelopeLoops = 0x04;
inline constexpr std::size_t envelopePointLength = 4;

// Offsets in a sample header. FastTracker 2 reads every sample header as 40
// bytes, whatever the instrument's sample header size says.
namespace sample_header {
inline constexpr std::size_t length = 0;      // 32 bits, in bytes
inline constexpr std::size_t loopStart = 4;   // 32 bits, in bytes
inline constexpr std::size_t loopLength = 8;  // 32 bits, in bytes
inline constexpr std::size_t volume = 12;     // 0..64
inline constexpr std::size_t finetune = 13;   // signed
inline constexpr std::size_t type = 14;       // loop kind in bits 0-1, 16-bit data in bit 4
inline constexpr std::size_t panning = 15;
inline constexpr std::size_t relativeNote = 16;  // signed
inline constexpr std::size_t packing = 17;       // reserved in FastTracker 2; see adpcmPacked
inline constexpr std::size_t size = 40;
}  // namespace sample_header

// ModPlug Tracker packs an 8-bit mono sample as 4-bit ADPCM, marked in the
// reserved byte: a 16-byte table, then a nibble a point. FastTracker 2 does
// not know it; libopenmpt reads it, and so its data's length is stepped
// over here.
inline constexpr std::uint8_t adpcmPacked = 0xAD;
inline constexpr std::uint8_t sampleIsStereo = 0x20;
inline constexpr std::uint32_t adpcmTableLength = 16;

inline constexpr std::uint8_t sampleLoopMask = 0x03;
inline constexpr std::uint8_t sampleLoopsForward = 0x01;
inline constexpr std::uint8_t sampleLoopsPingPong = 0x02;
inline constexpr std::uint8_t sampleIsSixteenBit = 0x10;

inline constexpr int maxEnvelopePoints = 12;
inline constexpr int noteCount = 96;  // the notes a sample map covers
inline constexpr int maxSamplesPerInstrument = 16;
inline constexpr int maxInstruments = 128;
inline constexpr int maxVolume = 64;

static_assert(instrument_header::volumeEnvelopePoints ==
              instrument_header::noteSamples + static_cast<std::size_t>(noteCount));
static_assert(instrument_header::volumePointCount ==
              instrument_header::volumeEnvelopePoints +
                  2 * maxEnvelopePoints * envelopePointLength);
static_assert(instrument_header::sampleHeaderSize + 4 == instrument_header::noteSamples);

struct EnvelopePoint {
    std::uint16_t tick = 0;
    std::uint8_t value = 0;
};

// A volume envelope as FastTracker 2 keeps it: the point count at most 12,
// the sustain and loop points at most 11, ticks at most 32767, values at most
// 64. One without points is off, as libopenmpt plays it.
struct Envelope {
    std::array<EnvelopePoint, maxEnvelopePoints> points{};
    int pointCount = 0;
    int sustainPoint = 0;
    int loopStart = 0;
    int loopEnd = 0;
    bool on = false;
    bool sustains = false;
    bool loops = false;
};

enum class SampleLoop : std::uint8_t { none, forward, pingPong };

// A sample's header; lengths in bytes, as stored.
struct Sample {
    std::uint32_t length = 0;
    std::uint32_t loopStart = 0;
    std::uint32_t loopLength = 0;
    std::uint8_t volume = 0;  // at most 64
    std::int8_t finetune = 0;
    std::int8_t relativeNote = 0;  // -48..71
    std::uint8_t panning = 0;
    SampleLoop loop = SampleLoop::none;
    bool sixteenBit = false;
    bool adpcm = false;

    bool hasData() const { return length != 0; }
    // The bytes its data takes in the module.
    std::uint64_t dataLength() const {
        return adpcm ? adpcmTableLength + (std::uint64_t{length} + 1) / 2 : length;
    }
};

struct AutoVibrato {
    std::uint8_t type = 0;  // 0..3
    std::uint8_t sweep = 0;
    std::uint8_t depth = 0;  // at most 15
    std::uint8_t rate = 0;   // at most 63
};

struct Instrument {
    std::array<std::uint8_t, noteCount> noteSamples{};  // 0..15, note 1 (C-0) first
    std::vector<Sample> samples;  // at most 16; any further headers are skipped
    Envelope volumeEnvelope;
    AutoVibrato vibrato;
    std::uint16_t fadeout = 0;

    // The sample a note plays, or nothing where its slot holds none.
    const Sample* sampleForNote(int note) const;
};

// Where the samples' data lies: after each instrument's sample headers
// (format version 0x0104), or after all the patterns (0x0102 and 0x0103,
// whose instruments come before the patterns).
enum class SampleDataPlace { afterEachInstrument, afterPatterns };

struct InstrumentSection {
    std::vector<Instrument> instruments;  // instrument 1 first
    std::uint64_t end = 0;                // the first byte after the section
    // False where the module ends inside an instrument's headers: the
    // instruments from that one on are missing. (Samples' data cut short
    // leaves the headers whole.)
    bool whole = true;
};

// Reads `count` instruments (at most 128) from `start`. Nothing is read past
// the module's end: where it ends inside the headers, the instruments read
// so far are given and `whole` is false.
InstrumentSection readInstruments(const ModuleBytes& module, std::uint64_t start, int count,
                                  SampleDataPlace dataPlace);

}  // namespace smpsforge::xm
