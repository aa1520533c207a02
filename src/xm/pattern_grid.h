#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "driver/cell.h"
#include "xm/xm_format.h"

namespace smpsforge {

// One pattern unpacked: N channels by 256 rows of cells, allocated once and
// reused for every pattern. A channel's rows lie one after the other, so the
// cells of a pattern-channel file are one contiguous run of bytes.
class PatternGrid {
public:
    static constexpr int rows = xm::maxPatternRows;

    // A grid of no channels cannot be created (code 9).
    explicit PatternGrid(int channels);

    int channels() const { return channels_; }
    // Inline, as it is called for every cell of every pattern.
    void store(int channel, int row, const Cell& cell) {
        // Through a span of the cell's own bytes: a store through the
        // vector itself would make the compiler reload its data pointer
        // after every byte.
        const std::span<std::uint8_t> target =
            std::span<std::uint8_t>(bytes_).subspan(cellOffset(channel, row), Cell::size);
        target[0] = cell.note;
        target[1] = cell.instrument;
        target[2] = cell.volume;
        target[3] = cell.effect;
        target[4] = cell.parameter;
    }
    Cell at(int channel, int row) const;
    // Rows 0..rowCount-1 of every channel become empty cells.
    void clearRows(int rowCount);
    // The cells of rows 0..rowCount-1 of one channel, 5 bytes each.
    std::span<const std::uint8_t> channelCells(int channel, int rowCount) const;

private:
    static constexpr std::size_t channelStride = static_cast<std::size_t>(rows) * Cell::size;

    std::size_t channelStart(int channel) const {
        if (channel < 1 || channel > channels_) outsideGrid();
        return static_cast<std::size_t>(channel - 1) * channelStride;
    }
    std::size_t cellOffset(int channel, int row) const {
        if (row < 0 || row >= rows) outsideGrid();
        return channelStart(channel) + static_cast<std::size_t>(row) * Cell::size;
    }
    static std::size_t rowsLength(int rowCount);
    [[noreturn]] static void outsideGrid();

    int channels_;
    std::vector<std::uint8_t> bytes_;
};

}  // namespace smpsforge
