/*
 * Keeps a pattern's cells in one zeroed byte array, channel after channel, and turns channel and
 * row numbers into offsets in it. Channels count from 1, rows from 0; a number outside the grid
 * throws before any byte is touched.
 */
#include "xm/pattern_grid.h"

#include <algorithm>

#include "core/failure.h"

namespace smpsforge {

PatternGrid::PatternGrid(int channels) : channels_(channels) {
    if (channels <= 0 || channels > xm::maxChannels) {
        throw Failure(error_code::subscriptOutOfRange, "a pattern grid of no or too many channels");
    }
    bytes_.assign(static_cast<std::size_t>(channels) * channelStride, 0);
}

void PatternGrid::outsideGrid() {
    throw Failure(error_code::subscriptOutOfRange, "outside the pattern grid");
}

// A count, not an index: 256 is allowed here, though row 256 is not.
std::size_t PatternGrid::rowsLength(int rowCount) {
    if (rowCount < 0 || rowCount > rows) outsideGrid();
    return static_cast<std::size_t>(rowCount) * Cell::size;
}

// Channel 2, row 1 starts at byte 1283 + 5 = 1288.
Cell PatternGrid::at(int channel, int row) const {
    const std::size_t offset = cellOffset(channel, row);
    return Cell{bytes_[offset], bytes_[offset + 1], bytes_[offset + 2], bytes_[offset + 3],
                    bytes_[offset + 4]};
}

void PatternGrid::clearRows(int rowCount) {
    // Checked before the loop, so a refused count leaves the grid unchanged.
    const std::size_t length = rowsLength(rowCount);
    for (int channel = 1; channel <= channels_; ++channel) {
        const auto begin = bytes_.begin() + static_cast<std::ptrdiff_t>(channelStart(channel));
        std::fill(begin, begin + static_cast<std::ptrdiff_t>(length), std::uint8_t{0});
    }
}

std::span<const std::uint8_t> PatternGrid::channelCells(int channel, int rowCount) const {
    return std::span<const std::uint8_t>(bytes_).subspan(channelStart(channel),
                                                         rowsLength(rowCount));
}

}  // namespace smpsforge
