#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "xm_writer/byte_writer.h"

namespace xm_writer {

// XM note bytes: 1 is C-0, each octave twelve notes on; 97 releases the note.
inline constexpr std::uint8_t keyOff = 97;

// The XM effects the converter reads.
namespace effect {
inline constexpr std::uint8_t panning = 0x08;       // parameter below 80h pans left, from 80h right
inline constexpr std::uint8_t patternBreak = 0x0D;  // the pattern ends after this row
}  // namespace effect

// One channel of one row, the five fields of an XM cell; 0 leaves a field out.
struct XmCell {
    std::uint8_t note = 0;
    std::uint8_t instrument = 0;
    std::uint8_t volume = 0;
    std::uint8_t effect = 0;
    std::uint8_t parameter = 0;
    // Written in the plain form, the note and the four other fields, instead
    // of a flag byte and the fields set (the note must then be below 80h).
    bool plain = false;
};

// One pattern: its row count and the cells set; every other cell is empty.
// The optional fields write patterns that are damaged or unusual.
class XmPattern {
public:
    int rows = 64;
    bool packed = true;    // false writes every cell in the plain form
    int headerLength = 9;  // the bytes of the pattern header; those past 9 are filler
    bool noData = false;   // packed data size 0 and no data bytes
    std::optional<int> rowCountField;            // this row count instead of `rows`
    std::optional<Bytes> rawData;                // these data bytes instead of the cells
    std::optional<int> packedSizeField;          // this packed data size instead of the real one
    std::optional<long long> headerLengthField;  // this length; `headerLength` bytes follow

    XmPattern() = default;
    explicit XmPattern(int rowCount) : rows(rowCount) {}

    // Row from 0, channel from 1, as a tracker shows them.
    XmCell& at(int row, int channel);
    XmCell at(int row, int channel) const;
    XmPattern& set(int row, int channel, XmCell cell) {
        at(row, channel) = cell;
        return *this;
    }
    XmPattern& note(int row, int channel, std::uint8_t note, std::uint8_t instrument = 0) {
        return set(row, channel, XmCell{note, instrument, 0, 0, 0});
    }
    // The highest channel a cell is set on.
    int channelsUsed() const;

private:
    std::vector<std::vector<XmCell>> cells_;  // by row, then channel - 1; grown as cells are set
};

// One sample of an instrument: its header's fields and its 8-bit points,
// written delta-coded as XM stores them.
struct XmSample {
    std::vector<std::int8_t> points;
    int loopStart = 0;   // in points
    int loopLength = 0;  // 0: no loop
    int loopType = 0;    // 0 none, 1 forward, 2 ping-pong
    int volume = 64;
    int finetune = 0;      // -128..127
    int panning = 128;
    int relativeNote = 0;  // -128..127
    std::string name;
};

// One point of an envelope: its tick and its value (0..64 for volume).
struct XmEnvelopePoint {
    int tick = 0;
    int value = 0;
};

// An envelope as the instrument header stores it: up to 12 points, the
// sustain point and the loop by point number, and its three flags.
struct XmEnvelope {
    std::vector<XmEnvelopePoint> points;
    int sustainPoint = 0;
    int loopStart = 0;
    int loopEnd = 0;
    bool enabled = false;
    bool sustains = false;
    bool loops = false;
};

// An instrument with samples: the sample each note plays, the volume and
// panning envelopes, the fadeout and the auto-vibrato.
struct XmInstrument {
    std::string name;
    std::vector<XmSample> samples;
    std::array<std::uint8_t, 96> sampleForNote{};  // note 1 (C-0) first
    XmEnvelope volumeEnvelope;
    XmEnvelope panningEnvelope;
    int fadeout = 0;
    int vibratoType = 0;
    int vibratoSweep = 0;
    int vibratoDepth = 0;
    int vibratoRate = 0;
};

// A sample of one steady square wave: `period` points a cycle, looped
// forward over whole cycles, at the given volume.
XmSample squareWave(int period = 32, int cycles = 8, int volume = 64);

// A module: the header, the order list and the patterns, then a sampleless
// instrument header per instrument name, the instruments with samples after
// them (numbered on from the names) and any trailing bytes. The fields
// that default to nothing write a header that says other than the module
// holds.
struct XmModule {
    std::string identification = "Extended Module: ";
    std::string name = "smpsforge fixture";
    std::string trackerName = "smpsforge tests";
    int channels = 4;
    int restart = 0;
    int tempo = 6;
    int bpm = 125;
    bool linearFrequencies = true;  // the flags' bit 0; Amiga periods without it
    // 0x0104, or 0x0102: the instrument and sample headers before the
    // patterns, the sample data after them, 8-byte pattern headers holding
    // the row count less one in a byte.
    int formatVersion = 0x0104;
    int headerSize = 276;  // 20 + a 256-entry order list
    std::vector<std::uint8_t> orders{0};
    std::vector<XmPattern> patterns{XmPattern{}};
    std::vector<std::string> instrumentNames;  // instrument 1 first
    std::vector<XmInstrument> instruments;     // after those of instrumentNames
    Bytes trailing;                            // after everything, standing in for sample data
    std::optional<int> songLengthField;        // default: orders.size()
    std::optional<int> patternCountField;      // default: patterns.size()
    std::optional<int> channelCountField;      // default: channels
    std::optional<int> instrumentCountField;   // default: both instrument lists' sizes

    // The bytes as the fields say, whatever they say.
    Bytes bytes() const;
    void writeTo(const std::string& path) const;
};

// The bytes of a module the format can hold; throws std::invalid_argument
// for any other.
Bytes xmBytes(const XmModule& module);

// Writes a whole file; throws std::runtime_error when it cannot.
void writeFile(const std::string& path, const Bytes& bytes);

}  // namespace xm_writer
