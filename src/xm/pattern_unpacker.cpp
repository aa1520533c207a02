#include "xm/pattern_unpacker.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <cstdint>
#include <utility>
#include <vector>

#include "driver/temp_names.h"
#include "platform/byte_io.h"
#include "platform/failure.h"
#include "platform/work_ahead.h"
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
    // Read into arrays of their own: nothing is allocated per pattern.
    std::array<std::uint8_t, xm::patternHeaderLengthFieldLength> lengthField{};
    input.readInto(lengthField);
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
    std::array<std::uint8_t, xm::pattern_header::fieldsLength> fieldBytes{};
    const std::span<std::uint8_t> fields =
        std::span<std::uint8_t>(fieldBytes).first(static_cast<std::size_t>(kept));
    input.readInto(fields);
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

// How a packed cell is taken apart, by its first byte: below 80h the byte
// is the note and the four other fields follow; from 80h it is a flag byte,
// each of whose low five bits announces one field in field order (bit 0 the
// note). A cell is decoded from the eight bytes that start it, read as one
// little-endian word: field n is the byte `shift[n]` / 8 of the word, kept
// by `keep` only when the cell has it. Tables rather than a test per field:
// in a busy pattern the form and the flags change from cell to cell, which a
// processor cannot predict.
struct CellLayout {
    std::array<std::uint8_t, Cell::size> shift{};
    std::uint64_t keep = 0;
};

constexpr std::size_t cellWordLength = 8;
static_assert(cellWordLength >= xm::longestPackedCell, "a cell fits its word");

constexpr bool isFlagByte(std::size_t first) { return (first & xm::packedFlag) != 0; }
constexpr bool announces(std::size_t flags, std::size_t field) {
    return ((flags >> field) & 1) != 0;
}

constexpr std::array<CellLayout, 256> cellLayouts = [] {
    std::array<CellLayout, 256> layouts{};
    for (std::size_t first = 0; first < layouts.size(); ++first) {
        std::uint8_t next = isFlagByte(first) ? 1 : 0;
        for (std::size_t field = 0; field < Cell::size; ++field) {
            if (isFlagByte(first) && !announces(first, field)) continue;
            layouts[first].shift[field] = static_cast<std::uint8_t>(8 * next++);
            layouts[first].keep |= std::uint64_t{0xFF} << (8 * field);
        }
    }
    return layouts;
}();

// The bytes a cell takes, by its first byte; a table of its own, as the
// place of every next cell waits for it.
constexpr std::array<std::uint8_t, 256> cellLengths = [] {
    std::array<std::uint8_t, 256> lengths{};
    for (std::size_t first = 0; first < lengths.size(); ++first) {
        std::uint8_t length = isFlagByte(first) ? 1 : Cell::size;
        for (std::size_t field = 0; isFlagByte(first) && field < Cell::size; ++field) {
            if (announces(first, field)) ++length;
        }
        lengths[first] = length;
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

Cell cellOf(std::uint64_t word) {
    const CellLayout& layout = cellLayouts[word & 0xFF];
    const auto field = [word, &layout](std::size_t index) {
        return static_cast<std::uint8_t>((word >> layout.shift[index]) &
                                         (layout.keep >> (8 * index)));
    };
    return Cell{field(0), field(1), field(2), field(3), field(4)};
}

// Unpacks one row from the reader into the grid; true when one of its cells
// is a pattern break. The look-ahead asks for the longest row and a word
// more: where that many bytes are ahead, every cell and the word read at it
// lie among them, and no cell needs a check of its own. Near the end of the
// file, a cell that needs more bytes than are left is input past the end.
bool unpackRow(BufferedReader& input, PatternGrid& grid, int row) {
    const std::size_t longestRow =
        static_cast<std::size_t>(grid.channels()) * xm::longestPackedCell + cellWordLength;
    const std::span<const std::uint8_t> ahead = input.peek(longestRow);
    const bool wholeRowAhead = ahead.size() >= longestRow;
    std::size_t at = 0;
    bool hasBreak = false;
    for (int channel = 1; channel <= grid.channels(); ++channel) {
        const std::uint64_t word = wholeRowAhead ? wordAt(ahead, at) : wordNearEnd(ahead, at);
        const std::size_t length = cellLengths[word & 0xFF];
        if (!wholeRowAhead && length > ahead.size() - at) fileEndsInsideCell();
        at += length;
        const Cell cell = cellOf(word);
        hasBreak |= cell.effect == xm::patternBreakEffect;
        grid.store(channel, row, cell);
    }
    input.consume(at);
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

// One pattern as decoded: its cells, the rows the song plays, and the step
// the decoding is in, for a failure.
struct DecodedPattern {
    explicit DecodedPattern(int channels) : grid(channels) {}

    PatternGrid grid;
    int playedRows = 0;
    std::uint16_t location = 0;
};

// Patterns decoded ahead of the writing of their files: decoding is many
// times faster than the file work, so a few keep the writing from waiting.
constexpr int patternsDecodedAhead = 3;

// The grids the patterns are decoded into, in turn: one, where nothing is
// decoded ahead. A grid of no channels cannot be created (code 9).
std::vector<DecodedPattern> decodingPlaces(int channels, bool ahead) {
    std::vector<DecodedPattern> places;
    for (int place = 0; place < (ahead ? patternsDecodedAhead : 1); ++place) {
        places.emplace_back(channels);
    }
    return places;
}

// Reads the pattern header and the cells of one pattern into its grid and
// the rows the song plays.
void decodePattern(BufferedReader& input, DecodedPattern& decoded) {
    decoded.location = locationPatternHeader;
    const PatternHeader header = readPatternHeader(input);
    if (!header.hasData) {
        decoded.grid.clearRows(header.rowCount);
        decoded.playedRows = header.rowCount;
        return;
    }
    // A file that ends inside the cells is input past the end here.
    decoded.location = locationPatternCells;
    decoded.playedRows = unpackCells(input, decoded.grid, header.rowCount);
}

// The cells of every pattern-channel file are also offered to the cells
// kept for the streams: the same bytes as the file, before it is written.
void keepCells(KeptPatternCells& kept, int pattern, const DecodedPattern& decoded) {
    for (int channel = 1; channel <= decoded.grid.channels(); ++channel) {
        kept.keep(pattern, channel, decoded.grid.channelCells(channel, decoded.playedRows));
    }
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

    // Patterns from 256 on can never be played, and are not read, like the
    // instrument data after them: a module of thousands of tiny patterns
    // would otherwise make thousands of files per channel.
    const int readPatterns = std::min<int>(state.patternCount, xm::playablePatterns);
    // The patterns are read, decoded and kept on a thread of their own,
    // ahead of the writing of their files here: that work then costs the
    // run no time beside the file work, and a failure is still met at its
    // pattern. Until the decoding ends, the input and the kept cells are
    // the decoding's alone.
    state.location = locationCreateGrid;
    const bool ahead = readPatterns * state.channelCount >= patternFilesWorthAThread;
    // The grids first: they refuse a channel count no module can have
    // before any memory is taken for the kept cells.
    std::vector<DecodedPattern> places = decodingPlaces(state.channelCount, ahead);
    KeptPatternCells& kept = state.keptPatternCells;
    kept.start(state.channelCount, readPatterns);
    WorkAhead<DecodedPattern> decoder(
        std::move(places), readPatterns,
        [&input, &kept](int pattern, DecodedPattern& decoded) {
            decodePattern(input, decoded);
            keepCells(kept, pattern, decoded);
        },
        ahead);

    for (int pattern = 0; pattern < readPatterns; ++pattern) {
        const DecodedPattern& decoded =
            decoder.next([&state](DecodedPattern& failed) { state.location = failed.location; });
        state.patternRows.at(static_cast<std::size_t>(pattern)) =
            static_cast<std::int16_t>(decoded.playedRows);
        state.location = locationPatternFiles;
        writePatternChannelFiles(run, decoded.grid, pattern, decoded.playedRows);
        decoder.release();
    }
    decoder.stop();
    // The instrument and sample data after the patterns are never read.
    state.inputFile.reset();
}

}  // namespace smpsforge
