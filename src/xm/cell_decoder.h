#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "xm/pattern_grid.h"

// Packed XM cells taken apart, one row of a pattern at a time. A packed cell
// starts with a byte below 80h, the note, and the four other fields follow
// it; or with a flag byte, whose low five bits announce the fields that
// follow, in field order, the others being 0.
//
// A worked example: the cell 8A 05 0D. Its flag byte 8Ah announces the
// instrument (bit 1) and the effect (bit 3), so it takes three bytes. Read
// as a word, the bytes after the flag byte lie in the word's bytes 0 and 1
// (05 0D). Each moves up as far as the fields left out before it: 0D by
// two bytes (the note and the volume), 05 by one (the note). The moves are
// made by distance, two first, then one, so that no byte lands on one still
// to move: 00 05 00 0D 00, instrument 5 and effect 0Dh, a pattern break.
// The cell 31 02 00 00 00 is note 31h, instrument 2, in five bytes, with no
// move.

namespace smpsforge {

// The bytes a row of `channels` cells is decoded from at most, and the word
// read after its last cell.
std::size_t rowLookAhead(int channels);

struct DecodedRow {
    std::size_t length = 0;  // the bytes the row's cells took
    bool hasBreak = false;   // one of them is a pattern break
};

// Decodes the packed cells of row `row` of the grid, one per channel, from
// the bytes ahead: the look-ahead of the row, or all the bytes left where
// fewer are. A cell that needs more bytes than are ahead is input past the
// end (code 62).
DecodedRow decodeRow(std::span<const std::uint8_t> ahead, PatternGrid& grid, int row);

}  // namespace smpsforge
