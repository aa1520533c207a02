#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace smpsforge::xm {

// One row of one XM channel, five bytes in the order the XM data stores them.
// No byte is translated: a note is 0 (none), 1..96 or 97 (key off). It lives
// in the xm namespace because the track converter reads the streams through
// a cell type of its own.
struct Cell {
    std::uint8_t note = 0;
    std::uint8_t instrument = 0;
    std::uint8_t volume = 0;
    std::uint8_t effect = 0;
    std::uint8_t parameter = 0;

    static constexpr std::size_t size = 5;

    std::array<std::uint8_t, size> bytes() const {
        return {note, instrument, volume, effect, parameter};
    }
    friend bool operator==(const Cell&, const Cell&) = default;
};

}  // namespace smpsforge::xm
