#include "xm_writer/xm_module.h"

#include <initializer_list>
#include <stdexcept>
#include <string_view>

namespace xm_writer {
namespace {

constexpr std::string_view identification = "Extended Module: ";
constexpr std::uint8_t nameEnd = 0x1A;           // the byte between module and tracker name
constexpr std::uint16_t formatVersion = 0x0104;
constexpr std::size_t nameWidth = 20;
constexpr std::size_t orderListSize = 256;
// The header size counts itself, the eight 16-bit fields and the order list.
constexpr std::uint32_t headerSize = 4 + 8 * 2 + orderListSize;
static_assert(headerSize == 276);
constexpr std::uint16_t linearFrequencies = 0x0001;

constexpr std::uint32_t patternHeaderLength = 9;
constexpr std::uint8_t packingType = 0;

// A packed cell starts with a flag byte: bit 7 set, and one bit for each
// field that follows it, in field order.
constexpr std::uint8_t flagByte = 0x80;
constexpr std::uint8_t noteFollows = 0x01;
constexpr std::uint8_t instrumentFollows = 0x02;
constexpr std::uint8_t volumeFollows = 0x04;
constexpr std::uint8_t effectFollows = 0x08;
constexpr std::uint8_t parameterFollows = 0x10;

// An instrument without samples: size, 22-byte name, type, sample count.
constexpr std::size_t instrumentNameWidth = 22;
constexpr std::uint32_t instrumentHeaderSize = 4 + instrumentNameWidth + 1 + 2;
static_assert(instrumentHeaderSize == 29);

void require(bool condition, const char* what) {
    if (!condition) throw std::invalid_argument(what);
}

void packCell(ByteWriter& out, const XmCell& cell) {
    if (cell.plain) {
        require(cell.note < flagByte, "a plain cell's note must be below 80h");
        for (const std::uint8_t field :
             {cell.note, cell.instrument, cell.volume, cell.effect, cell.parameter}) {
            out.byte(field);
        }
        return;
    }
    std::uint8_t flags = flagByte;
    if (cell.note != 0) flags |= noteFollows;
    if (cell.instrument != 0) flags |= instrumentFollows;
    if (cell.volume != 0) flags |= volumeFollows;
    if (cell.effect != 0) flags |= effectFollows;
    if (cell.parameter != 0) flags |= parameterFollows;
    out.byte(flags);
    if (cell.note != 0) out.byte(cell.note);
    if (cell.instrument != 0) out.byte(cell.instrument);
    if (cell.volume != 0) out.byte(cell.volume);
    if (cell.effect != 0) out.byte(cell.effect);
    if (cell.parameter != 0) out.byte(cell.parameter);
}

Bytes packedData(const XmPattern& pattern) {
    ByteWriter data;
    for (int row = 0; row < pattern.rows(); ++row) {
        for (int channel = 1; channel <= pattern.channels(); ++channel) {
            packCell(data, pattern.at(row, channel));
        }
    }
    return data.result();
}

void writeHeader(ByteWriter& out, const XmModule& module) {
    out.text(identification, identification.size());
    out.text(module.name, nameWidth);
    out.byte(nameEnd);
    out.text(module.trackerName, nameWidth);
    out.le16(formatVersion);
    out.le32(headerSize);
    out.le16(static_cast<std::uint16_t>(module.orders.size()));
    out.le16(static_cast<std::uint16_t>(module.restartPosition));
    out.le16(static_cast<std::uint16_t>(module.channels));
    out.le16(static_cast<std::uint16_t>(module.patterns.size()));
    out.le16(static_cast<std::uint16_t>(module.instrumentNames.size()));
    out.le16(linearFrequencies);
    out.le16(static_cast<std::uint16_t>(module.tempo));
    out.le16(static_cast<std::uint16_t>(module.bpm));
    for (std::size_t k = 0; k < orderListSize; ++k) {
        out.byte(k < module.orders.size() ? module.orders[k] : 0);
    }
}

void writePattern(ByteWriter& out, const XmPattern& pattern) {
    const Bytes data = packedData(pattern);
    require(data.size() <= 0xFFFF, "packed pattern data too long");
    out.le32(patternHeaderLength);
    out.byte(packingType);
    out.le16(static_cast<std::uint16_t>(pattern.rows()));
    out.le16(static_cast<std::uint16_t>(data.size()));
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
    require(!module.patterns.empty() && module.patterns.size() <= 256, "bad pattern count");
    require(module.restartPosition >= 0 &&
                module.restartPosition < static_cast<int>(module.orders.size()),
            "restart position outside the order list");
    require(module.instrumentNames.size() <= 128, "too many instruments");
    for (const std::uint8_t order : module.orders) {
        require(order < module.patterns.size(), "order names a missing pattern");
    }
    for (const XmPattern& pattern : module.patterns) {
        require(pattern.channels() == module.channels, "pattern of another channel count");
        require(pattern.rows() >= 1 && pattern.rows() <= 256, "pattern row count out of range");
    }
}

}  // namespace

XmPattern::XmPattern(int rows, int channels)
    : cells_(static_cast<std::size_t>(rows), std::vector<XmCell>(static_cast<std::size_t>(channels))) {}

XmCell& XmPattern::at(int row, int channel) {
    return cells_.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(channel - 1));
}

const XmCell& XmPattern::at(int row, int channel) const {
    return cells_.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(channel - 1));
}

Bytes xmBytes(const XmModule& module) {
    validate(module);
    ByteWriter out;
    writeHeader(out, module);
    for (const XmPattern& pattern : module.patterns) writePattern(out, pattern);
    for (const std::string& name : module.instrumentNames) writeInstrument(out, name);
    return out.result();
}

}  // namespace xm_writer
