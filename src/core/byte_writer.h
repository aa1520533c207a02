#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace smpsforge {

// Builds a byte string: be16 writes a number big-endian, as the sound driver
// reads it; le16 and le32 little-endian, for formats that store them so (VGM).
class ByteWriter {
public:
    void byte(std::uint8_t value) { bytes_.push_back(value); }
    void bytes(std::span<const std::uint8_t> values) {
        bytes_.insert(bytes_.end(), values.begin(), values.end());
    }
    void be16(std::uint16_t value) {
        byte(static_cast<std::uint8_t>(value >> 8));
        byte(static_cast<std::uint8_t>(value & 0xFF));
    }
    void le16(std::uint16_t value) {
        byte(static_cast<std::uint8_t>(value & 0xFF));
        byte(static_cast<std::uint8_t>(value >> 8));
    }
    void le32(std::uint32_t value) {
        le16(static_cast<std::uint16_t>(value & 0xFFFF));
        le16(static_cast<std::uint16_t>(value >> 16));
    }
    // Replaces 4 bytes already written with a little-endian number.
    void le32At(std::size_t position, std::uint32_t value) {
        for (std::size_t i = 0; i < 4; ++i) {
            bytes_.at(position + i) = static_cast<std::uint8_t>(value >> (8 * i));
        }
    }
    void reserve(std::size_t size) { bytes_.reserve(size); }
    std::size_t size() const { return bytes_.size(); }
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

// The two bytes of a 16-bit value, high byte first, as the sound driver reads them.
inline std::vector<std::uint8_t> be16Bytes(std::uint16_t value) {
    return {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF)};
}

}  // namespace smpsforge
