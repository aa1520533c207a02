#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace smpsforge {

// Builds the bytes of the song file.
class ByteWriter {
public:
    void byte(std::uint8_t value) { bytes_.push_back(value); }
    void bytes(std::span<const std::uint8_t> values) {
        bytes_.insert(bytes_.end(), values.begin(), values.end());
    }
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
