#include "support/xm_writer.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace smpsforge::testing {
namespace {

void put16(Bytes& out, int value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void put32(Bytes& out, long long value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
    }
}

void putText(Bytes& out, const std::string& text, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        out.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
    }
}

void encodeCell(Bytes& out, const XmCell& cell, bool packed) {
    const std::uint8_t fields[5] = {cell.note, cell.instrument, cell.volume, cell.effect,
                                    cell.parameter};
    if (!packed) {
        if (cell.note >= 0x80) throw std::invalid_argument("a plain cell's note must be below 128");
        out.insert(out.end(), std::begin(fields), std::end(fields));
        return;
    }
    std::uint8_t flags = 0x80;
    for (int bit = 0; bit < 5; ++bit) {
        if (fields[bit] != 0) flags |= static_cast<std::uint8_t>(1 << bit);
    }
    out.push_back(flags);
    for (int bit = 0; bit < 5; ++bit) {
        if (fields[bit] != 0) out.push_back(fields[bit]);
    }
}

}  // namespace

Bytes encodePatternData(const XmPattern& pattern, int channels) {
    Bytes data;
    for (int row = 0; row < pattern.rows; ++row) {
        for (int channel = 1; channel <= channels; ++channel) {
            const auto found = pattern.cells.find({row, channel});
            encodeCell(data, found == pattern.cells.end() ? XmCell{} : found->second,
                       pattern.packed);
        }
    }
    return data;
}

Bytes XmModule::bytes() const {
    Bytes out;
    putText(out, identification, 17);
    putText(out, "smpsforge fixture", 20);
    out.push_back(0x1A);
    putText(out, "smpsforge tests", 20);
    put16(out, 0x0104);
    put32(out, headerSize);

    Bytes body;
    put16(body, songLengthField.value_or(static_cast<int>(orders.size())));
    put16(body, restart);
    put16(body, channelCountField.value_or(channels));
    put16(body, patternCountField.value_or(static_cast<int>(patterns.size())));
    put16(body, 1);    // instruments
    put16(body, 1);    // flags: linear frequencies
    put16(body, 6);    // tempo
    put16(body, 125);  // BPM
    body.insert(body.end(), orders.begin(), orders.end());
    body.resize(headerSize >= 4 ? static_cast<std::size_t>(headerSize - 4) : 0, 0);
    out.insert(out.end(), body.begin(), body.end());

    for (const XmPattern& pattern : patterns) {
        const Bytes data = pattern.noData ? Bytes{}
                           : pattern.rawData ? *pattern.rawData
                                             : encodePatternData(pattern, channels);
        put32(out, pattern.headerLengthField.value_or(pattern.headerLength));
        out.push_back(0);  // packing type
        put16(out, pattern.rowCountField.value_or(pattern.rows));
        put16(out, pattern.packedSizeField.value_or(static_cast<int>(data.size())));
        for (int extra = 9; extra < pattern.headerLength; ++extra) out.push_back(0xEE);
        out.insert(out.end(), data.begin(), data.end());
    }
    out.insert(out.end(), trailing.begin(), trailing.end());
    return out;
}

void XmModule::writeTo(const std::string& path) const { writeFile(path, bytes()); }

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace smpsforge::testing
