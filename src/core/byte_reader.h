#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/failure.h"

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
    // High byte first, as the sound driver's song files store their words.
    std::uint16_t be16At(std::size_t position) const {
        require(position, 2);
        return static_cast<std::uint16_t>((bytes_[position] << 8) | bytes_[position + 1]);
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

}  // namespace smpsforge
