#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/failure.h"

namespace smpsforge {

// 2 bytes, low byte first, as a 16-bit signed number: FF FF gives -1.
constexpr std::int16_t le16(std::uint8_t low, std::uint8_t high) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
}

// 4 bytes, low byte first, as a 32-bit signed number, wrapping.
constexpr std::int32_t le32(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(b1) |
                                     (static_cast<std::uint32_t>(b2) << 8) |
                                     (static_cast<std::uint32_t>(b3) << 16) |
                                     (static_cast<std::uint32_t>(b4) << 24));
}

// Reads numbers from a byte string. Reading past its end is a Failure with
// the code given at construction, never a silent zero.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes,
                        int pastEndCode = error_code::inputPastEnd)
        : bytes_(bytes), pastEndCode_(pastEndCode) {}

    std::size_t size() const { return bytes_.size(); }
    std::uint8_t byteAt(std::size_t position) const {
        require(position, 1);
        return bytes_[position];
    }
    // `count` bytes from `position`, checked once for all of them.
    std::span<const std::uint8_t> bytesAt(std::size_t position, std::size_t count) const {
        require(position, count);
        return bytes_.subspan(position, count);
    }
    std::int16_t le16At(std::size_t position) const {
        require(position, 2);
        return le16(bytes_[position], bytes_[position + 1]);
    }
    std::int32_t le32At(std::size_t position) const {
        require(position, 4);
        return le32(bytes_[position], bytes_[position + 1], bytes_[position + 2],
                    bytes_[position + 3]);
    }

private:
    void require(std::size_t position, std::size_t count) const {
        if (position > bytes_.size() || bytes_.size() - position < count) {
            throw Failure(pastEndCode_, "read past the end of a byte string");
        }
    }

    std::span<const std::uint8_t> bytes_;
    int pastEndCode_;
};

// Builds a byte string: be16 writes a number big-endian, as the sound driver
// reads it; le16 and le32 little-endian.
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
    // Little-endian numbers, for formats that store them so (VGM).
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
        for (std::size_t i = 0; i < 4; ++i) bytes_.at(position + i) = static_cast<std::uint8_t>(value >> (8 * i));
    }
    void reserve(std::size_t size) { bytes_.reserve(size); }
    std::size_t size() const { return bytes_.size(); }
    const std::vector<std::uint8_t>& result() const { return bytes_; }
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

// The two bytes of a 16-bit value, high byte first.
inline std::vector<std::uint8_t> be16Bytes(std::uint16_t value) {
    return {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF)};
}

}  // namespace smpsforge
