#include "xm_writer/xm_module.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <string_view>

namespace xm_writer {
namespace {

constexpr std::uint8_t nameEnd = 0x1A;  // the byte between module and tracker name
constexpr std::uint16_t formatVersion = 0x0104;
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
    out.le16(formatVersion);
    out.le32(static_cast<std::uint32_t>(module.headerSize));
    ByteWriter body;
    body.le16(static_cast<std::uint16_t>(
        module.songLengthField.value_or(static_cast<int>(module.orders.size()))));
    body.le16(static_cast<std::uint16_t>(module.restart));
    body.le16(static_cast<std::uint16_t>(module.channelCountField.value_or(module.channels)));
    body.le16(static_cast<std::uint16_t>(
        module.patternCountField.value_or(static_cast<int>(module.patterns.size()))));
    body.le16(static_cast<std::uint16_t>(
        module.instrumentCountField.value_or(static_cast<int>(module.instrumentNames.size()))));
    body.le16(linearFrequencies);
    body.le16(static_cast<std::uint16_t>(module.tempo));
    body.le16(static_cast<std::uint16_t>(module.bpm));
    body.bytes(module.orders);
    // The header size decides where the patterns start: the order list is cut
    // or padded with zero bytes to fill it.
    Bytes bodyBytes = body.take();
    bodyBytes.resize(static_cast<std::size_t>(std::max(module.headerSize - 4, 0)), 0);
    out.bytes(bodyBytes);
}

void writePattern(ByteWriter& out, const XmPattern& pattern, int channels) {
    const Bytes data = patternData(pattern, channels);
    out.le32(static_cast<std::uint32_t>(pattern.headerLengthField.value_or(pattern.headerLength)));
    out.byte(packingType);
    out.le16(static_cast<std::uint16_t>(pattern.rowCountField.value_or(pattern.rows)));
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

void validate(const XmModule& module) {
    require(module.channels >= 1 && module.channels <= 32, "channel count out of range");
    require(!module.orders.empty() && module.orders.size() <= orderListSize, "bad order list");
    require(module.headerSize == headerFieldsSize + static_cast<int>(orderListSize),
            "a header of another size than the order list's");
    require(!module.patterns.empty() && module.patterns.size() <= 256, "bad pattern count");
    require(module.restart >= 0 && module.restart < static_cast<int>(module.orders.size()),
            "restart position outside the order list");
    require(module.instrumentNames.size() <= 128, "too many instruments");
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
    for (const XmPattern& pattern : patterns) writePattern(out, pattern, channels);
    for (const std::string& name : instrumentNames) writeInstrument(out, name);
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
