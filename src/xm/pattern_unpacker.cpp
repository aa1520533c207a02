#include "xm/pattern_unpacker.h"

#include <algorithm>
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

// A packed cell is decoded from the bytes ahead in the reader, then as many
// are read as it took. The fields of a flag byte are taken without a branch
// each: in a busy pattern the flags change from cell to cell, which a
// processor cannot predict. An absent field reads a byte that is there and
// keeps 0; a cell that needs more bytes than the file has left is input past
// the end.
Cell readPackedCell(BufferedReader& input) {
    const std::span<const std::uint8_t> aheadBytes = input.peek(xm::longestPackedCell);
    const ByteReader ahead(aheadBytes);
    const std::uint8_t first = ahead.byteAt(0);
    if ((first & xm::packedFlag) == 0) {
        // No flag byte: it is the note, and the other four fields follow.
        const Cell cell{first, ahead.byteAt(1), ahead.byteAt(2), ahead.byteAt(3), ahead.byteAt(4)};
        input.consume(Cell::size);
        return cell;
    }
    const std::size_t last = aheadBytes.size() - 1;
    std::size_t used = 1;
    const auto field = [&](std::uint8_t announced) -> std::uint8_t {
        const bool present = (first & announced) != 0;
        const std::uint8_t value = ahead.byteAt(std::min(used, last));
        used += static_cast<std::size_t>(present);
        return present ? value : 0;
    };
    Cell cell;
    cell.note = field(xm::noteFollows);
    cell.instrument = field(xm::instrumentFollows);
    cell.volume = field(xm::volumeFollows);
    cell.effect = field(xm::effectFollows);
    cell.parameter = field(xm::parameterFollows);
    if (used > aheadBytes.size()) {
        throw Failure(error_code::inputPastEnd, "the file ends inside a packed cell");
    }
    input.consume(used);
    return cell;
}

// Reads every cell of the pattern, rows after a break too (the file position
// must reach the next pattern header), and gives the rows the song plays:
// up to and including the first row with a break. The break's parameter is
// ignored, since every pattern starts at its row 0 in the song.
int unpackCells(BufferedReader& input, PatternGrid& grid, int rowCount) {
    int playedRows = rowCount;
    bool breakFound = false;
    for (int row = 0; row < rowCount; ++row) {
        // The row's effect bytes are looked at as its cells are stored.
        bool rowHasBreak = false;
        for (int channel = 1; channel <= grid.channels(); ++channel) {
            const Cell cell = readPackedCell(input);
            rowHasBreak = rowHasBreak || cell.effect == xm::patternBreakEffect;
            grid.store(channel, row, cell);
        }
        if (!breakFound && rowHasBreak) {
            playedRows = row + 1;
            breakFound = true;
        }
    }
    return playedRows;
}

void writePatternChannelFiles(Run& run, const PatternGrid& grid, int pattern, int playedRows) {
    for (int channel = 1; channel <= grid.channels(); ++channel) {
        run.files.write(patternChannelFileName(pattern, channel),
                        grid.channelCells(channel, playedRows));
    }
}

}  // namespace

void unpackPatterns(Run& run) {
    ConversionState& state = run.state;
    BufferedReader& input = *state.inputFile;

    state.location = locationCreateGrid;
    PatternGrid grid(state.channelCount);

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
