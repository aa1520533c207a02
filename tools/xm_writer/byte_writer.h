#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace xm_writer {

using Bytes = std::vector<std::uint8_t>;

// Appends the fields of a binary file: single bytes, little-endian numbers
// (as XM stores them) and text in fixed-width fields.
class ByteWriter {
public:
    void byte(std::uint8_t value) { bytes_.push_back(value); }
    void le16(std::uint16_t value) {
        byte(static_cast<std::uint8_t>(value & 0xFF));
        byte(static_cast<std::uint8_t>(value >> 8));
    }
    void le32(std::uint32_t value) {
        le16(static_cast<std::uint16_t>(value & 0xFFFF));
        le16(static_cast<std::uint16_t>(value >> 16));
    }
    void bytes(const Bytes& values) { bytes_.insert(bytes_.end(), values.begin(), values.end()); }
    // The text cut or padded with zero bytes to exactly `width` bytes.
    void text(std::string_view value, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i) {
            byte(i < value.size() ? static_cast<std::uint8_t>(value[i]) : 0);
        }
    }

    std::size_t size() const { return bytes_.size(); }
    const Bytes& result() const { return bytes_; }

private:
    Bytes bytes_;
};

}  // namespace xm_writer
