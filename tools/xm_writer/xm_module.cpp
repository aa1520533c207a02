#include "xm_writer/xm_module.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <string_view>

namespace xm_writer {
namespace {

constexpr std::uint8_t nameEnd = 0x1A;  // the byte between module and tracker name
constexpr int currentVersion = 0x0104;
constexpr int firstVersion = 0x0102;
constexpr std::size_t identificationWidth = 17;
constexpr std::size_t nameWidth = 20;
constexpr std::size_t orderListSize = 256;
// The header size counts itself and the eight 16-bit fields before the order list.
constexpr int headerFieldsSize = 4 + 8 * 2;
constexpr std::uint16_t linearFrequencies = 0x0001;

// The pattern header: its length, the packing type, the rows, the data size.
constexpr int patternHeaderFieldsLength = 4 + 1 + 2 + 2;
constexpr std::uint8_t packingType = 0;
constexpr std::uint8_t headerFiller = 0xEE;

// A packed cell starts with a flag byte: bit 7 set, and one bit for each
// field that follows it, in field order.
constexpr std::uint8_t flagByte = 0x80;

// An instrument without samples: size, 22-byte name, type, sample count.
constexpr std::size_t instrumentNameWidth = 22;
constexpr std::uint32_t instrumentHeaderSize = 4 + instrumentNameWidth + 1 + 2;
static_assert(instrumentHeaderSize == 29);
// One with samples goes on with the sample header size, the note map, the
// two envelopes of 12 points and their counts, sustain and loop points and
// flags, the auto-vibrato, the fadeout and reserved bytes, 263 in all as
// FastTracker 2 writes it; then a 40-byte header per sample, then the
// samples' data.
constexpr std::uint32_t sampledInstrumentHeaderSize = 263;
constexpr std::uint32_t sampleHeaderSize = 40;
constexpr std::size_t envelopePoints = 12;
constexpr std::size_t sampleNameWidth = 22;
constexpr std::uint8_t sixteenBitSamples = 0x10;

void require(bool condition, const char* what) {
    if (!condition) throw std::invalid_argument(what);
}

void writeCell(ByteWriter& out, const XmCell& cell, bool plain) {
    const std::uint8_t fields[] = {cell.note, cell.instrument, cell.volume, cell.effect,
                                   cell.parameter};
    if (plain) {
        require(cell.note < flagByte, "a plain cell's note must be below 80h");
        for (const std::uint8_t field : fields) out.byte(field);
        return;
    }
    std::uint8_t flags = flagByte;
    for (int bit = 0; bit < 5; ++bit) {
        if (fields[bit] != 0) flags |= static_cast<std::uint8_t>(1 << bit);
    }
    out.byte(flags);
    for (const std::uint8_t field : fields) {
        if (field != 0) out.byte(field);
    }
}

Bytes patternData(const XmPattern& pattern, int channels) {
    if (pattern.noData) return {};
    if (pattern.rawData) return *pattern.rawData;
    ByteWriter data;
    for (int row = 0; row < pattern.rows; ++row) {
        for (int channel = 1; channel <= channels; ++channel) {
            const XmCell cell = pattern.at(row, channel);
            writeCell(data, cell, cell.plain || !pattern.packed);
        }
    }
    return data.take();
}

void writeHeader(ByteWriter& out, const XmModule& module) {
    out.text(module.identification, identificationWidth);
    out.text(module.name, nameWidth);
    out.byte(nameEnd);
    out.text(module.trackerName, nameWidth);
    out.le16(static_cast<std::uint16_t>(module.formatVersion));
    out.le32(static_cast<std::uint32_t>(module.headerSize));
    ByteWriter body;
    body.le16(static_cast<std::uint16_t>(
        module.songLengthField.value_or(static_cast<int>(module.orders.size()))));
    body.le16(static_cast<std::uint16_t>(module.restart));
    body.le16(static_cast<std::uint16_t>(module.channelCountField.value_or(module.channels)));
    body.le16(static_cast<std::uint16_t>(
        module.patternCountField.value_or(static_cast<int>(module.patterns.size()))));
    body.le16(static_cast<std::uint16_t>(module.instrumentCountField.value_or(
        static_cast<int>(module.instrumentNames.size() + module.instruments.size()))));
    body.le16(module.linearFrequencies ? linearFrequencies : 0);
    body.le16(static_cast<std::uint16_t>(module.tempo));
    body.le16(static_cast<std::uint16_t>(module.bpm));
    body.bytes(module.orders);
    // The header size decides where the patterns start: the order list is cut
    // or padded with zero bytes to fill it.
    Bytes bodyBytes = body.take();
    bodyBytes.resize(static_cast<std::size_t>(std::max(module.headerSize - 4, 0)), 0);
    out.bytes(bodyBytes);
}

// The first version's pattern header is a byte shorter: the row count less
// one in a single byte.
constexpr int firstVersionPatternHeaderLength = 8;

void writePattern(ByteWriter& out, const XmPattern& pattern, int channels, int version) {
    const Bytes data = patternData(pattern, channels);
    const int rowCount = pattern.rowCountField.value_or(pattern.rows);
    if (version == firstVersion) {
        out.le32(firstVersionPatternHeaderLength);
        out.byte(packingType);
        out.byte(static_cast<std::uint8_t>(rowCount - 1));
        out.le16(static_cast<std::uint16_t>(data.size()));
        out.bytes(data);
        return;
    }
    out.le32(static_cast<std::uint32_t>(pattern.headerLengthField.value_or(pattern.headerLength)));
    out.byte(packingType);
    out.le16(static_cast<std::uint16_t>(rowCount));
    out.le16(static_cast<std::uint16_t>(
        pattern.packedSizeField.value_or(static_cast<int>(data.size()))));
    for (int extra = patternHeaderFieldsLength; extra < pattern.headerLength; ++extra) {
        out.byte(headerFiller);
    }
    out.bytes(data);
}

void writeInstrument(ByteWriter& out, const std::string& name) {
    out.le32(instrumentHeaderSize);
    out.text(name, instrumentNameWidth);
    out.byte(0);  // instrument type
    out.le16(0);  // no samples, so no sample headers follow
}

void writeEnvelopePoints(ByteWriter& out, const XmEnvelope& envelope) {
    for (std::size_t point = 0; point < envelopePoints; ++point) {
        const XmEnvelopePoint value =
            point < envelope.points.size() ? envelope.points[point] : XmEnvelopePoint{};
        out.le16(static_cast<std::uint16_t>(value.tick));
        out.le16(static_cast<std::uint16_t>(value.value));
    }
}

std::uint8_t envelopeFlags(const XmEnvelope& envelope) {
    return static_cast<std::uint8_t>((envelope.enabled ? 1 : 0) | (envelope.sustains ? 2 : 0) |
                                     (envelope.loops ? 4 : 0));
}

void writeEnvelopeShape(ByteWriter& out, const XmEnvelope& envelope) {
    out.byte(static_cast<std::uint8_t>(envelope.sustainPoint));
    out.byte(static_cast<std::uint8_t>(envelope.loopStart));
    out.byte(static_cast<std::uint8_t>(envelope.loopEnd));
}

void writeSampleHeader(ByteWriter& out, const XmSample& sample) {
    out.le32(static_cast<std::uint32_t>(sample.points.size()));
    out.le32(static_cast<std::uint32_t>(sample.loopStart));
    out.le32(static_cast<std::uint32_t>(sample.loopLength));
    out.byte(static_cast<std::uint8_t>(sample.volume));
    out.byte(static_cast<std::uint8_t>(sample.finetune));
    out.byte(static_cast<std::uint8_t>(sample.loopType & ~sixteenBitSamples));
    out.byte(static_cast<std::uint8_t>(sample.panning));
    out.byte(static_cast<std::uint8_t>(sample.relativeNote));
    out.byte(0);  // reserved
    out.text(sample.name, sampleNameWidth);
}

// XM stores each sample point as its difference from the one before.
void writeSampleData(ByteWriter& out, const XmSample& sample) {
    std::int8_t previous = 0;
    for (const std::int8_t point : sample.points) {
        out.byte(static_cast<std::uint8_t>(point - previous));
        previous = point;
    }
}

void writeInstrumentHeaders(ByteWriter& out, const XmInstrument& instrument) {
    if (instrument.samples.empty()) {
        writeInstrument(out, instrument.name);
        return;
    }
    const std::size_t start = out.size();
    out.le32(sampledInstrumentHeaderSize);
    out.text(instrument.name, instrumentNameWidth);
    out.byte(0);  // instrument type
    out.le16(static_cast<std::uint16_t>(instrument.samples.size()));
    out.le32(sampleHeaderSize);
    out.bytes(instrument.sampleForNote);
    writeEnvelopePoints(out, instrument.volumeEnvelope);
    writeEnvelopePoints(out, instrument.panningEnvelope);
    out.byte(static_cast<std::uint8_t>(instrument.volumeEnvelope.points.size()));
    out.byte(static_cast<std::uint8_t>(instrument.panningEnvelope.points.size()));
    writeEnvelopeShape(out, instrument.volumeEnvelope);
    writeEnvelopeShape(out, instrument.panningEnvelope);
    out.byte(envelopeFlags(instrument.volumeEnvelope));
    out.byte(envelopeFlags(instrument.panningEnvelope));
    out.byte(static_cast<std::uint8_t>(instrument.vibratoType));
    out.byte(static_cast<std::uint8_t>(instrument.vibratoSweep));
    out.byte(static_cast<std::uint8_t>(instrument.vibratoDepth));
    out.byte(static_cast<std::uint8_t>(instrument.vibratoRate));
    out.le16(static_cast<std::uint16_t>(instrument.fadeout));
    while (out.size() - start < sampledInstrumentHeaderSize) out.byte(0);  // reserved
    for (const XmSample& sample : instrument.samples) writeSampleHeader(out, sample);
}

void writeInstrumentData(ByteWriter& out, const XmInstrument& instrument) {
    for (const XmSample& sample : instrument.samples) writeSampleData(out, sample);
}

void validate(const XmModule& module) {
    require(module.channels >= 1 && module.channels <= 32, "channel count out of range");
    require(module.formatVersion == currentVersion || module.formatVersion == firstVersion,
            "a format version the writer cannot lay out");
    require(!module.orders.empty() && module.orders.size() <= orderListSize, "bad order list");
    require(module.headerSize == headerFieldsSize + static_cast<int>(orderListSize),
            "a header of another size than the order list's");
    require(!module.patterns.empty() && module.patterns.size() <= 256, "bad pattern count");
    require(module.restart >= 0 && module.restart < static_cast<int>(module.orders.size()),
            "restart position outside the order list");
    require(module.instrumentNames.size() + module.instruments.size() <= 128,
            "too many instruments");
    for (const XmInstrument& instrument : module.instruments) {
        require(instrument.samples.size() <= 16, "too many samples in an instrument");
        require(instrument.volumeEnvelope.points.size() <= envelopePoints &&
                    instrument.panningEnvelope.points.size() <= envelopePoints,
                "too many envelope points");
        for (const std::uint8_t sample : instrument.sampleForNote) {
            require(sample < std::max<std::size_t>(instrument.samples.size(), 1),
                    "a note plays a sample the instrument does not have");
        }
    }
    for (const std::uint8_t order : module.orders) {
        require(order < module.patterns.size(), "order names a missing pattern");
    }
    for (const XmPattern& pattern : module.patterns) {
        require(pattern.channelsUsed() <= module.channels, "a cell beyond the channel count");
        require(pattern.rows >= 1 && pattern.rows <= 256, "pattern row count out of range");
        require(patternData(pattern, module.channels).size() <= 0xFFFF,
                "packed pattern data too long");
    }
}

}  // namespace

XmSample squareWave(int period, int cycles, int volume) {
    XmSample sample;
    sample.volume = volume;
    constexpr std::int8_t high = 96;
    for (int point = 0; point < period * cycles; ++point) {
        const bool upper = point % period < period / 2;
        sample.points.push_back(upper ? high : static_cast<std::int8_t>(-high));
    }
    sample.loopType = 1;
    sample.loopLength = period * cycles;
    return sample;
}

XmCell& XmPattern::at(int row, int channel) {
    if (row < 0 || channel < 1) throw std::out_of_range("a cell before row 0 or channel 1");
    if (cells_.size() <= static_cast<std::size_t>(row)) cells_.resize(static_cast<std::size_t>(row) + 1);
    std::vector<XmCell>& cells = cells_[static_cast<std::size_t>(row)];
    if (cells.size() < static_cast<std::size_t>(channel)) cells.resize(static_cast<std::size_t>(channel));
    return cells[static_cast<std::size_t>(channel - 1)];
}

XmCell XmPattern::at(int row, int channel) const {
    if (row < 0 || channel < 1 || cells_.size() <= static_cast<std::size_t>(row)) return {};
    const std::vector<XmCell>& cells = cells_[static_cast<std::size_t>(row)];
    if (cells.size() < static_cast<std::size_t>(channel)) return {};
    return cells[static_cast<std::size_t>(channel - 1)];
}

int XmPattern::channelsUsed() const {
    std::size_t used = 0;
    for (const std::vector<XmCell>& cells : cells_) used = std::max(used, cells.size());
    return static_cast<int>(used);
}

Bytes XmModule::bytes() const {
    ByteWriter out;
    writeHeader(out, *this);
    const auto writeInstruments = [&] {
        for (const std::string& name : instrumentNames) writeInstrument(out, name);
        for (const XmInstrument& instrument : instruments) {
            writeInstrumentHeaders(out, instrument);
            if (formatVersion != firstVersion) writeInstrumentData(out, instrument);
        }
    };
    if (formatVersion == firstVersion) writeInstruments();
    for (const XmPattern& pattern : patterns) writePattern(out, pattern, channels, formatVersion);
    if (formatVersion == firstVersion) {
        for (const XmInstrument& instrument : instruments) writeInstrumentData(out, instrument);
    } else {
        writeInstruments();
    }
    out.bytes(trailing);
    return out.take();
}

void XmModule::writeTo(const std::string& path) const { writeFile(path, bytes()); }

Bytes xmBytes(const XmModule& module) {
    validate(module);
    return module.bytes();
}

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace xm_writer
