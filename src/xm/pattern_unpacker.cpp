#include "xm/pattern_unpacker.h"

#include <algorithm>
#include <cstdint>

#include "core/byte_reader.h"
#include "core/failure.h"
#include "core/locations.h"
#include "core/step_scope.h"
#include "core/temp_names.h"
#include "xm/cell_decoder.h"
#include "xm/pattern_grid.h"
#include "xm/pattern_header.h"
#include "xm/xm_format.h"

namespace smpsforge {
namespace {

// Reads the header and moves past it: its length field first, then its
// fields, into an array of their own (nothing is allocated per pattern). A
// longer pattern header, from 32772 bytes up too, is accepted: its extra
// bytes are skipped through the reader (if the file ends first, that is
// input past the end). The packed data size is consulted only for 0; cells
// are read by count.
xm::PatternHeader readPatternHeader(BufferedReader& input) {
    std::array<std::uint8_t, xm::shortestPatternHeader> bytes{};
    const std::span<std::uint8_t> header(bytes);
    input.readInto(header.first(xm::patternHeaderLengthFieldLength));
    const std::int64_t length = xm::readPatternHeaderLength(header);
    const auto kept = static_cast<std::size_t>(std::min<std::int64_t>(length, bytes.size()));
    input.readInto(header.subspan(xm::patternHeaderLengthFieldLength,
                                  kept - xm::patternHeaderLengthFieldLength));
    input.skip(static_cast<std::uint64_t>(length) - kept);
    return xm::readPatternHeader(header.first(kept));
}

// Unpacks one row from the reader into the grid; true when one of its cells
// is a pattern break.
bool unpackRow(BufferedReader& input, PatternGrid& grid, int row) {
    const DecodedRow decoded = decodeRow(input.peek(rowLookAhead(grid.channels())), grid, row);
    input.consume(decoded.length);
    return decoded.hasBreak;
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

// Reads the pattern header and the cells of one pattern into the grid, and
// gives the rows the song plays. The step tells which of the two a failure
// comes from.
int decodePattern(ConversionState& state, BufferedReader& input, PatternGrid& grid) {
    const StepScope headerStep(state.step, location::patternHeader);
    const xm::PatternHeader header = readPatternHeader(input);
    if (header.packedDataSize == 0) {
        grid.clearRows(header.rowCount);
        return header.rowCount;
    }
    // A file that ends inside the cells is input past the end here.
    const StepScope cellsStep(state.step, location::patternCells);
    return unpackCells(input, grid, header.rowCount);
}

// The cells of every pattern-channel file are also offered to the cells
// kept for the streams: the same bytes as the file, before it is written.
void keepCells(KeptPatternCells& kept, int pattern, const PatternGrid& grid, int playedRows) {
    for (int channel = 1; channel <= grid.channels(); ++channel) {
        kept.keep(pattern, channel, grid.channelCells(channel, playedRows));
    }
}

// How many of the patterns have rows, by their headers, looked at ahead of
// the unpacking without moving the reader: each header lies
// after the packed data of the one before, by its size field. A pattern with
// rows plays at least one, whatever its breaks, so each of its files takes
// at least one block of the disk. The look stops at the first header that
// does not hold together (a size field that does not match the cells, say);
// the patterns after it are not counted.
int patternsWithRows(const BufferedReader& input, int patterns) {
    constexpr auto fieldsEnd = static_cast<std::size_t>(xm::shortestPatternHeader);
    const File& module = input.file();
    const std::uint64_t length = module.length();
    std::uint64_t at = input.offset();
    int withRows = 0;
    for (int pattern = 0; pattern < patterns && at < length && length - at >= fieldsEnd; ++pattern) {
        const std::optional<xm::PatternHeader> header =
            xm::patternHeaderIfWhole(module.readAt(at, fieldsEnd));
        if (!header) break;
        if (header->rowCount > 0) ++withRows;
        at += header->extent();
    }
    return withRows;
}

// A disk that cannot hold a pattern's files stops the run before the first
// of them is written, as it would stop it with the disk full. (How many rows
// a pattern plays is known only once its cells are read: a break shortens it.)
void writePatternChannelFiles(Run& run, const PatternGrid& grid, int pattern, int playedRows) {
    run.files.requireRoom(static_cast<std::uint64_t>(grid.channels()),
                          static_cast<std::uint64_t>(playedRows) * Cell::size);
    for (int channel = 1; channel <= grid.channels(); ++channel) {
        run.files.write(patternChannelFileName(pattern, channel),
                        grid.channelCells(channel, playedRows));
    }
}

}  // namespace

void unpackPatterns(Run& run, KeptPatternCells& kept) {
    ConversionState& state = run.state;
    BufferedReader& input = *state.inputFile;

    // Patterns from 256 on can never be played, and are not read, like the
    // instrument data after them: a module of thousands of tiny patterns
    // would otherwise make thousands of files per channel.
    const int readPatterns = std::min<int>(state.patternCount, xm::playablePatterns);
    // The grid first: it refuses a channel count no module can have before
    // any memory is taken for the kept cells.
    const StepScope gridStep(state.step, location::createGrid);
    PatternGrid grid(state.channelCount);
    kept.start(state.channelCount, readPatterns);
    const int filledPatterns = patternsWithRows(input, readPatterns);

    for (int pattern = 0; pattern < readPatterns; ++pattern) {
        const int playedRows = decodePattern(state, input, grid);
        state.patternRows.at(static_cast<std::size_t>(pattern)) =
            static_cast<std::int16_t>(playedRows);
        keepCells(kept, pattern, grid, playedRows);
        const StepScope filesStep(state.step, location::patternFiles);
        // A disk that cannot hold a block for each file with cells stops the
        // run before the first of them is written.
        if (pattern == 0) {
            run.files.requireRoom(static_cast<std::uint64_t>(grid.channels()) *
                                      static_cast<std::uint64_t>(filledPatterns),
                                  Cell::size);
        }
        writePatternChannelFiles(run, grid, pattern, playedRows);
    }
    // The instrument and sample data after the patterns are never read.
    state.inputFile.reset();
}

}  // namespace smpsforge
