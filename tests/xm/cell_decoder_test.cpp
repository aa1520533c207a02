#include "xm/cell_decoder.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/failure.h"

namespace smpsforge {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One packed cell whose first byte is `first` and whose other bytes are
// taken from `following` in turn, with the cell it stands for, worked out
// from the format: a first byte below 80h is the note, and the four other
// fields follow; a flag byte announces by its bits 0 to 4 the fields that
// follow, in field order.
struct PackedCell {
    Bytes bytes;
    Cell cell;
};

PackedCell packed(std::uint8_t first, const std::array<std::uint8_t, 5>& following) {
    PackedCell result{{first}, {}};
    std::array<std::uint8_t, 5> fields{};
    std::size_t next = 0;
    for (std::size_t field = 0; field < fields.size(); ++field) {
        if (first < 0x80 && field == 0) {
            fields[field] = first;
        } else if (first < 0x80 || ((first >> field) & 1) != 0) {
            fields[field] = following[next++];
            result.bytes.push_back(fields[field]);
        }
    }
    result.cell = Cell{fields[0], fields[1], fields[2], fields[3], fields[4]};
    return result;
}

// The following bytes differ from cell to cell, and 0Dh, the pattern
// break, falls on the effect of some of the forms.
constexpr std::array<std::uint8_t, 5> firstCellBytes = {0x21, 0x32, 0x0D, 0x54, 0x65};
constexpr std::array<std::uint8_t, 5> secondCellBytes = {0x0D, 0x76, 0x87, 0x98, 0xA9};

// Every pair of first bytes, on both paths: with the whole look-ahead of the
// row ahead, and with the two cells ending the bytes exactly.
TEST(CellDecoder, EveryPairOfFirstBytesDecodesToItsFieldsAndLength) {
    PatternGrid grid(2);
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            const PackedCell one = packed(static_cast<std::uint8_t>(a), firstCellBytes);
            const PackedCell two = packed(static_cast<std::uint8_t>(b), secondCellBytes);
            Bytes row = one.bytes;
            row.insert(row.end(), two.bytes.begin(), two.bytes.end());
            const std::size_t length = row.size();
            const bool hasBreak = one.cell.effect == 0x0D || two.cell.effect == 0x0D;
            for (const bool atEnd : {true, false}) {
                if (!atEnd) row.resize(rowLookAhead(2), 0xFF);
                const DecodedRow decoded = decodeRow(row, grid, 7);
                const std::string where = std::to_string(a) + " " + std::to_string(b) +
                                          (atEnd ? " at the end" : " mid-file");
                ASSERT_EQ(decoded.length, length) << where;
                ASSERT_EQ(decoded.hasBreak, hasBreak) << where;
                ASSERT_EQ(grid.at(1, 7), one.cell) << where;
                ASSERT_EQ(grid.at(2, 7), two.cell) << where;
            }
        }
    }
}

TEST(CellDecoder, TheWorkedExampleIsAnInstrumentAndABreak) {
    PatternGrid grid(2);
    const Bytes row = {0x8A, 0x05, 0x0D, 0x31, 0x02, 0x00, 0x00, 0x00};
    const DecodedRow decoded = decodeRow(row, grid, 0);
    EXPECT_EQ(decoded.length, 8u);
    EXPECT_TRUE(decoded.hasBreak);
    EXPECT_EQ(grid.at(1, 0), (Cell{0x00, 0x05, 0x00, 0x0D, 0x00}));
    EXPECT_EQ(grid.at(2, 0), (Cell{0x31, 0x02, 0x00, 0x00, 0x00}));
}

// The row's last cell missing its last byte, for every first byte of a cell
// longer than one byte, is input past the end.
TEST(CellDecoder, ACellCutShortIsInputPastTheEnd) {
    PatternGrid grid(2);
    for (int first = 0; first < 256; ++first) {
        Bytes row = {0x80};
        const PackedCell cut = packed(static_cast<std::uint8_t>(first), firstCellBytes);
        if (cut.bytes.size() == 1) continue;
        row.insert(row.end(), cut.bytes.begin(), cut.bytes.end() - 1);
        try {
            decodeRow(row, grid, 0);
            ADD_FAILURE() << first << ": a cut cell was decoded";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.code(), error_code::inputPastEnd) << first;
        }
    }
}

}  // namespace
}  // namespace smpsforge
