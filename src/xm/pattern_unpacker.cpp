#include "xm/pattern_unpacker.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "driver/temp_names.h"
#include "platform/byte_io.h"
#include "platform/failure.h"
#include "xm/pattern_grid.h"
#include "xm/xm_format.h"

namespace smpsforge {
namespace {

constexpr std::uint16_t locationCreateGrid = 486;
constexpr std::uint16_t locationPatternHeader = 7646;
constexpr std::uint16_t locationPatternCells = 703;
constexpr std::uint16_t locationPatternFiles = 704;

struct PatternHeader {
    int rowCount = 0;
    bool hasData = false;
};

PatternHeader readPatternHeader(BufferedReader& input) {
    const Bytes lengthField = input.read(4);
    const std::int64_t restLength =
        std::int64_t{le32(lengthField[0], lengthField[1], lengthField[2], lengthField[3])} -
        xm::patternHeaderLengthFieldLength;
    if (restLength < 0) {
        throw Failure(error_code::illegalFunctionCall, "pattern header length below its own field");
    }
    // A longer pattern header, from 32772 bytes up too, is accepted: its
    // extra bytes are skipped through the reader (if the file ends first,
    // that is input past the end).
    const std::int64_t kept = std::min<std::int64_t>(restLength, xm::pattern_header::fieldsLength);
    const Bytes fields = input.read(static_cast<std::size_t>(kept));
    input.skip(static_cast<std::uint64_t>(restLength - kept));

    // A header shorter than 9 bytes lacks the fields taken from it (code 5).
    const ByteReader header(fields, error_code::illegalFunctionCall);
    const int rowCount = header.le16At(xm::pattern_header::rowCount);
    const int packedDataSize = header.le16At(xm::pattern_header::packedDataSize);
    // A row count outside 0..256 (from 32768 up it reads as negative) is
    // refused: the grid holds 256 rows and the format allows no more.
    if (rowCount < 0 || rowCount > xm::maxPatternRows) {
        throw Failure(error_code::illegalFunctionCall, "pattern row count outside 0..256");
    }
    // The packed data size is consulted only for 0; cells are read by count.
    return PatternHeader{rowCount, packedDataSize != 0};
}

// Where the five fields of a packed cell lie among the bytes it starts with,
// and how many bytes it takes. A field that the cell leaves out is taken
// from a zero kept behind the longest cell.
struct CellLayout {
    std::array<std::uint8_t, Cell::size> fieldAt{};
    std::uint8_t length = 0;
};

constexpr std::uint8_t absentField = xm::longestPackedCell;

// The layout of a cell by its first byte: below 80h the byte is the note
// and the four other fields follow; from 80h it is a flag byte, each of
// whose low five bits announces one field in field order (bit 0 the note).
// A table rather than a test per field: in a busy pattern the form and the
// flags change from cell to cell, which a processor cannot predict.
constexpr std::array<CellLayout, 256> cellLayouts = [] {
    std::array<CellLayout, 256> layouts{};
    for (std::size_t first = 0; first < layouts.size(); ++first) {
        CellLayout& layout = layouts[first];
        if ((first & xm::packedFlag) == 0) {
            layout = CellLayout{{0, 1, 2, 3, 4}, Cell::size};
            continue;
        }
        std::uint8_t next = 1;
        for (std::size_t field = 0; field < Cell::size; ++field) {
            layout.fieldAt[field] = ((first >> field) & 1) != 0 ? next++ : absentField;
        }
        layout.length = next;
    }
    return layouts;
}();
static_assert(xm::noteFollows == 1 && xm::instrumentFollows == 2 && xm::volumeFollows == 4 &&
                  xm::effectFollows == 8 && xm::parameterFollows == 16,
              "flag bit n announces field n of the cell");

[[noreturn]] void fileEndsInsideCell() {
    throw Failure(error_code::inputPastEnd, "the file ends inside a packed cell");
}

// Decodes the packed cell that starts at `at` among the bytes ahead and
// moves `at` past it. A cell that needs more bytes than the file has left is
// input past the end. The next cell's place depends only on the first byte
// and the table, not on the copy the fields are taken from.
Cell decodeCell(std::span<const std::uint8_t> ahead, std::size_t& at) {
    const std::size_t available = std::min(ahead.size() - at, xm::longestPackedCell);
    if (available == 0) fileEndsInsideCell();
    const std::span<const std::uint8_t> cellBytes = ahead.subspan(at, available);
    const CellLayout& layout = cellLayouts[cellBytes[0]];
    if (layout.length > available) fileEndsInsideCell();
    at += layout.length;

    std::array<std::uint8_t, xm::longestPackedCell + 1> bytes{};  // the last stays 0
    if (available == xm::longestPackedCell) {
        std::copy_n(cellBytes.begin(), xm::longestPackedCell, bytes.begin());
    } else {
        std::copy(cellBytes.begin(), cellBytes.end(), bytes.begin());
    }
    return Cell{bytes[layout.fieldAt[0]], bytes[layout.fieldAt[1]], bytes[layout.fieldAt[2]],
                bytes[layout.fieldAt[3]], bytes[layout.fieldAt[4]]};
}

// Decodes the cells of one row from the bytes ahead in the reader, then
// reads as many as they took; true when one of them is a pattern break.
bool unpackRow(BufferedReader& input, PatternGrid& grid, int row) {
    const std::span<const std::uint8_t> ahead =
        input.peek(static_cast<std::size_t>(grid.channels()) * xm::longestPackedCell);
    std::size_t used = 0;
    bool hasBreak = false;
    for (int channel = 1; channel <= grid.channels(); ++channel) {
        const Cell cell = decodeCell(ahead, used);
        hasBreak = hasBreak || cell.effect == xm::patternBreakEffect;
        grid.store(channel, row, cell);
    }
    input.consume(used);
    return hasBreak;
}

// Reads every cell of the pattern, rows after a break too (the file position
// must reach the next pattern header), and gives the rows the song plays:
// up to and including the first row with a break. The break's parameter is
// ignored, since every pattern starts at its row 0 in the song.
int unpackCells(BufferedReader& input, PatternGrid& grid, int rowCount) {
    int playedRows = rowCount;
    bool breakFound = false;
    for (int row = 0; row < rowCount; ++row) {
        if (unpackRow(input, grid, row) && !breakFound) {
            playedRows = row + 1;
            breakFound = true;
        }
    }
    return playedRows;
}

// Each file once written is also offered to the cells kept for the streams.
void writePatternChannelFiles(Run& run, const PatternGrid& grid, int pattern, int playedRows) {
    for (int channel = 1; channel <= grid.channels(); ++channel) {
        const std::span<const std::uint8_t> cells = grid.channelCells(channel, playedRows);
        run.files.write(patternChannelFileName(pattern, channel), cells);
        run.state.keptPatternCells.keep(pattern, channel, cells);
    }
}

}  // namespace

void unpackPatterns(Run& run) {
    ConversionState& state = run.state;
    BufferedReader& input = *state.inputFile;

    state.location = locationCreateGrid;
    PatternGrid grid(state.channelCount);
    state.keptPatternCells.start(state.channelCount);

    // Patterns from 256 on can never be played, and are not read, like the
    // instrument data after them: a module of thousands of tiny patterns
    // would otherwise make thousands of files per channel.
    const int readPatterns = std::min<int>(state.patternCount, xm::playablePatterns);
    for (int pattern = 0; pattern < readPatterns; ++pattern) {
        state.location = locationPatternHeader;
        const PatternHeader header = readPatternHeader(input);

        int playedRows = header.rowCount;
        if (header.hasData) {
            // A file that ends inside the cells is input past the end here.
            state.location = locationPatternCells;
            playedRows = unpackCells(input, grid, header.rowCount);
        } else {
            grid.clearRows(header.rowCount);
        }
        state.patternRows.at(static_cast<std::size_t>(pattern)) =
            static_cast<std::int16_t>(playedRows);

        state.location = locationPatternFiles;
        writePatternChannelFiles(run, grid, pattern, playedRows);
    }
    // The instrument and sample data after the patterns are never read.
    state.inputFile.reset();
}

}  // namespace smpsforge
