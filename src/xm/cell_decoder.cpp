#include "xm/cell_decoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#include "core/failure.h"
#include "xm/xm_format.h"

namespace smpsforge {
namespace {

// How a packed cell is taken apart, by its first byte: below 80h the byte
// is the note and the four other fields follow; from 80h it is a flag byte,
// each of whose low five bits announces one field in field order (bit 0 the
// note). A cell is decoded from the eight bytes that start it, read as one
// little-endian word, without a test per field: in a busy pattern the form
// and the flags change from cell to cell, which a processor cannot predict.
// The bytes of the fields it has are taken as they lie (`skip` bits on, the
// `fields` lowest bytes of the word) and each moved up to its field's place
// in three steps, by four, two and one bytes: the bytes marked in `move4`,
// `move2` and `move1` move. A byte moves as far as the fields left out
// before it; that distance only grows from byte to byte, so no byte ever
// lands on another that is still to move. Fields left out stay 0.
struct CellLayout {
    std::uint8_t skip = 0;
    std::uint64_t fields = 0;
    std::uint64_t move4 = 0;
    std::uint64_t move2 = 0;
    std::uint64_t move1 = 0;
};

constexpr std::size_t cellWordLength = 8;
static_assert(cellWordLength > xm::longestPackedCell,
              "a cell fits its word, with the first byte of the next one");

constexpr bool isFlagByte(std::size_t first) { return (first & xm::packedFlag) != 0; }
constexpr bool announces(std::size_t flags, std::size_t field) {
    return ((flags >> field) & 1) != 0;
}
constexpr std::uint64_t byteMask(std::size_t at) { return std::uint64_t{0xFF} << (8 * at); }

// The fields whose bytes a cell holds, in order: after a flag byte those it
// announces, after a note byte all five (the note byte itself the first).
struct HeldFields {
    std::array<std::size_t, Cell::size> field{};
    std::size_t count = 0;
};

constexpr HeldFields heldFields(std::size_t first) {
    HeldFields held;
    for (std::size_t field = 0; field < Cell::size; ++field) {
        if (!isFlagByte(first) || announces(first, field)) held.field[held.count++] = field;
    }
    return held;
}

constexpr CellLayout layoutOf(std::size_t first) {
    const HeldFields held = heldFields(first);
    CellLayout layout;
    layout.skip = isFlagByte(first) ? 8 : 0;
    // Byte `at` of the held ones lies at `place[at]` as the steps go on, and
    // is to end at the place of its field.
    std::array<std::size_t, Cell::size> place{};
    for (std::size_t at = 0; at < held.count; ++at) {
        layout.fields |= byteMask(at);
        place[at] = at;
    }
    const auto step = [&](std::size_t distance) {
        std::uint64_t moving = 0;
        for (std::size_t at = 0; at < held.count; ++at) {
            if (((held.field[at] - at) & distance) == 0) continue;
            moving |= byteMask(place[at]);
            place[at] += distance;
        }
        return moving;
    };
    layout.move4 = step(4);
    layout.move2 = step(2);
    layout.move1 = step(1);
    return layout;
}

constexpr std::array<CellLayout, 256> cellLayouts = [] {
    std::array<CellLayout, 256> layouts{};
    for (std::size_t first = 0; first < layouts.size(); ++first) layouts[first] = layoutOf(first);
    return layouts;
}();

// The bytes a cell takes, by its first byte; a table of its own, as the
// place of every next cell waits for it.
constexpr std::array<std::uint8_t, 256> cellLengths = [] {
    std::array<std::uint8_t, 256> lengths{};
    for (std::size_t first = 0; first < lengths.size(); ++first) {
        const std::size_t flagBytes = isFlagByte(first) ? 1 : 0;
        lengths[first] = static_cast<std::uint8_t>(flagBytes + heldFields(first).count);
    }
    return lengths;
}();
static_assert(xm::noteFollows == 1 && xm::instrumentFollows == 2 && xm::volumeFollows == 4 &&
                  xm::effectFollows == 8 && xm::parameterFollows == 16,
              "flag bit n announces field n of the cell");

std::uint64_t byteSwapped(std::uint64_t word) {
    std::uint64_t swapped = 0;
    for (std::size_t index = 0; index < cellWordLength; ++index) {
        swapped = (swapped << 8) | ((word >> (8 * index)) & 0xFF);
    }
    return swapped;
}

[[noreturn]] void fileEndsInsideCell() {
    throw Failure(error_code::inputPastEnd, "the file ends inside a packed cell");
}

// The little-endian word at `at`, all of whose bytes lie among the bytes
// ahead.
std::uint64_t wordAt(std::span<const std::uint8_t> ahead, std::size_t at) {
    const std::span<const std::uint8_t, cellWordLength> bytes =
        ahead.subspan(at).first<cellWordLength>();
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data(), cellWordLength);
    return std::endian::native == std::endian::little ? word : byteSwapped(word);
}

// The word at `at` near the end of the file: the bytes beyond it read as 0.
std::uint64_t wordNearEnd(std::span<const std::uint8_t> ahead, std::size_t at) {
    std::array<std::uint8_t, cellWordLength> bytes{};
    const std::span<const std::uint8_t> rest = ahead.subspan(at);
    std::copy_n(rest.begin(), std::min(rest.size(), bytes.size()), bytes.begin());
    return wordAt(bytes, 0);
}

// The cell that starts the word, as the five low bytes of the result:
// field n in byte n.
std::uint64_t cellBytesOf(std::uint64_t word) {
    const CellLayout& layout = cellLayouts[word & 0xFF];
    std::uint64_t cell = (word >> layout.skip) & layout.fields;
    // Moving the marked bytes up by n bits is adding them times 2^n - 1:
    // they leave their places and land on bytes that are 0.
    cell += (cell & layout.move4) * 0xFFFF'FFFF;
    cell += (cell & layout.move2) * 0xFFFF;
    cell += (cell & layout.move1) * 0xFF;
    return cell;
}

constexpr std::size_t effectByte = 3;
static_assert(offsetof(Cell, effect) == effectByte, "the effect is the fourth field");

}  // namespace

std::size_t rowLookAhead(int channels) {
    return static_cast<std::size_t>(std::max(channels, 0)) * xm::longestPackedCell +
           cellWordLength;
}

// Where at least the look-ahead is ahead, every cell and the word read at
// it lie among the bytes, and no cell needs a check of its own. Each next
// cell's place waits only on the first byte of this one and its length.
DecodedRow decodeRow(std::span<const std::uint8_t> ahead, PatternGrid& grid, int row) {
    const int channels = grid.channels();
    const std::size_t longestRow = rowLookAhead(channels);
    const PatternGrid::RowStores stores = grid.rowStores(row);
    std::size_t at = 0;
    bool hasBreak = false;
    const auto store = [&](int channel, std::uint64_t word) {
        const std::uint64_t cell = cellBytesOf(word);
        hasBreak |= ((cell >> (8 * effectByte)) & 0xFF) == xm::patternBreakEffect;
        stores.store(channel, cell);
    };
    if (ahead.size() >= longestRow) {
        // The first byte of the next cell is already in this cell's word
        // (a cell is shorter than the word), so its length is looked up
        // while the next word is still being read.
        std::uint64_t word = wordAt(ahead, 0);
        std::size_t length = cellLengths[word & 0xFF];
        for (int channel = 1; channel <= channels; ++channel) {
            const std::uint64_t cellWord = word;
            const std::size_t nextLength = cellLengths[(cellWord >> (8 * length)) & 0xFF];
            at += length;
            word = wordAt(ahead, at);
            length = nextLength;
            store(channel, cellWord);
        }
    } else {
        for (int channel = 1; channel <= channels; ++channel) {
            const std::uint64_t word = wordNearEnd(ahead, at);
            const std::size_t length = cellLengths[word & 0xFF];
            if (length > ahead.size() - at) fileEndsInsideCell();
            at += length;
            store(channel, word);
        }
    }
    return DecodedRow{at, hasBreak};
}

}  // namespace smpsforge
