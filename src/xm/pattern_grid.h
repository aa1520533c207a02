#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "core/cell.h"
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
    // Where the cells of one row go, each given as the five low bytes of a
    // word, field n in byte n. The row is checked once, when this is made.
    // On a little-endian machine a cell is one eight-byte store: the three
    // bytes beyond it land on the next row, written after it, or on the room
    // left after each channel's last row.
    class RowStores {
    public:
        void store(int channel, std::uint64_t cell) const {
            const std::size_t offset =
                static_cast<std::size_t>(channel - 1) * channelStride + rowOffset_;
            if (channel < 1 || offset + sizeof cell > bytes_.size()) outsideGrid();
            const std::span<std::uint8_t, sizeof cell> target =
                bytes_.subspan(offset).first<sizeof cell>();
            if constexpr (std::endian::native == std::endian::little) {
                std::memcpy(target.data(), &cell, sizeof cell);
            } else {
                for (std::size_t field = 0; field < Cell::size; ++field) {
                    target[field] = static_cast<std::uint8_t>(cell >> (8 * field));
                }
            }
        }

    private:
        friend class PatternGrid;
        RowStores(std::span<std::uint8_t> bytes, std::size_t rowOffset)
            : bytes_(bytes), rowOffset_(rowOffset) {}
        std::span<std::uint8_t> bytes_;
        std::size_t rowOffset_;
    };
    RowStores rowStores(int row) {
        return RowStores(bytes_, cellOffset(1, row));
    }
    Cell at(int channel, int row) const;
    // Rows 0..rowCount-1 of every channel become empty cells.
    void clearRows(int rowCount);
    // The cells of rows 0..rowCount-1 of one channel, 5 bytes each.
    std::span<const std::uint8_t> channelCells(int channel, int rowCount) const;

private:
    // Room after the last row of a channel for the bytes an eight-byte
    // store writes beyond the cell.
    static constexpr std::size_t storeOverhang = sizeof(std::uint64_t) - Cell::size;
    static constexpr std::size_t channelStride =
        static_cast<std::size_t>(rows) * Cell::size + storeOverhang;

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
