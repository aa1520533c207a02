#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace smpsforge {

// One row of one XM channel, five bytes in the order the XM data stores them;
// no byte is translated. The pattern-channel files and channel streams hold
// nothing but these.
struct Cell {
    std::uint8_t note = 0;        // 0 none, 1..96 a note, 97 key-off
    std::uint8_t instrument = 0;  // 0 none
    std::uint8_t volume = 0;
    std::uint8_t effect = 0;
    std::uint8_t parameter = 0;

    static constexpr std::size_t size = 5;

    std::array<std::uint8_t, size> bytes() const {
        return {note, instrument, volume, effect, parameter};
    }
    friend bool operator==(const Cell&, const Cell&) = default;
};

inline constexpr std::uint8_t keyOffNote = 97;
inline constexpr std::uint8_t panningEffect = 0x08;

}  // namespace smpsforge
