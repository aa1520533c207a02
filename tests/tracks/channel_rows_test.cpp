#include "tracks/channel_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/failure_code.h"
#include "support/temp_dir.h"
#include "support/xm_writer.h"
#include "tracks/track_test_support.h"

namespace smpsforge::testing {
namespace {

constexpr std::int32_t songRows = 23;
const std::set<std::int32_t> noteRows = {3, 4, 11, 16};  // 11 a key-off
const std::set<std::int32_t> instrumentOnlyRows = {8, 20};

// Every row's volume is its row number + 1, so a cell tells where it came from.
Bytes fixtureStream() {
    std::vector<Cell> cells;
    for (std::int32_t row = 0; row < songRows; ++row) {
        Cell cell{0, 0, static_cast<std::uint8_t>(row + 1), 0, 0};
        if (noteRows.contains(row)) cell.note = row == 11 ? keyOffNote : 40;
        if (instrumentOnlyRows.contains(row)) cell.instrument = 2;
        cells.push_back(cell);
    }
    return streamOf(cells);
}

std::int32_t firstIn(const std::set<std::int32_t>& rows, std::int32_t first, std::int32_t last) {
    const auto found = rows.lower_bound(first);
    return found != rows.end() && *found <= last ? *found : last + 1;
}

// A source that makes the fixture's rows, counting the rows it is asked for.
ChannelRows::CellSource fixtureSource(std::int32_t& rowsMade) {
    const Bytes stream = fixtureStream();
    return [stream, &rowsMade](std::int32_t first, std::int32_t count, Bytes& cells) {
        rowsMade += count;
        const auto start = stream.begin() + static_cast<long>(first) * static_cast<long>(Cell::size);
        cells.insert(cells.end(), start, start + static_cast<long>(count) * static_cast<long>(Cell::size));
    };
}

// A stream read from its file, or made by a source, in pieces of any size
// answers as one held whole, for every range of rows, however they straddle
// the pieces.
TEST(ChannelRows, ReadOrMadeInPiecesAnswersForEveryRangeOfRows) {
    InTempDir dir;
    writeFile("C1.tmp", fixtureStream());
    std::set<std::int32_t> eventRows = noteRows;
    eventRows.insert(instrumentOnlyRows.begin(), instrumentOnlyRows.end());

    for (const bool made : {false, true}) {
        for (const std::int32_t pieceRows : {1, 4, 5, songRows, ChannelRows::defaultPieceRows}) {
            SCOPED_TRACE(std::string(made ? "made" : "read") + " in pieces of " +
                         std::to_string(pieceRows));
            std::int32_t rowsMade = 0;
            const ChannelRows rows =
                made ? ChannelRows(fixtureSource(rowsMade), songRows, pieceRows)
                     : ChannelRows(File::openForReading("C1.tmp"), songRows, pieceRows);
            for (std::int32_t first = 0; first < songRows; ++first) {
                for (std::int32_t last = first - 1; last < songRows; ++last) {
                    ASSERT_EQ(rows.firstNoteRow(first, last), firstIn(noteRows, first, last))
                        << first << ".." << last;
                    ASSERT_EQ(rows.firstEventRow(first, last), firstIn(eventRows, first, last))
                        << first << ".." << last;
                }
                // A look far ahead and back again, as a note's look-ahead does.
                EXPECT_EQ(rows.cellAt(songRows - 1 - first).volume, songRows - first);
                EXPECT_EQ(rows.cellAt(first).volume, first + 1);
                EXPECT_EQ(rows.noteAt(first), noteRows.contains(first) ? (first == 11 ? 97 : 40) : 0);
            }
            if (made && pieceRows >= songRows) {
                EXPECT_EQ(rowsMade, songRows) << "one piece holds the song: it is made once";
            }
        }
    }
}

// A source that makes more or fewer cells than its rows fails as a stream
// too short does; a stream made by a source never reads past the song.
TEST(ChannelRows, ASourceThatMakesOtherThanItsRowsIsInputPastTheEnd) {
    for (const int extra : {-1, 1}) {
        SCOPED_TRACE(extra);
        const ChannelRows rows(
            [extra](std::int32_t, std::int32_t count, Bytes& cells) {
                cells.resize(static_cast<std::size_t>(count * static_cast<int>(Cell::size) + extra));
            },
            songRows, 4);
        EXPECT_EQ(failureCode([&] { rows.cellAt(0); }), error_code::inputPastEnd);
    }
    std::int32_t rowsMade = 0;
    const ChannelRows rows(fixtureSource(rowsMade), songRows, 4);
    EXPECT_EQ(failureCode([&] { rows.cellAt(songRows); }), error_code::inputPastEnd);
    EXPECT_EQ(failureCode([&] { rows.cellAt(-1); }), error_code::inputPastEnd);
    EXPECT_EQ(rowsMade, 0);
}

TEST(ChannelRows, AStreamShorterThanTheSongIsInputPastTheEnd) {
    InTempDir dir;
    Bytes stream = fixtureStream();
    stream.pop_back();
    writeFile("C1.tmp", stream);
    EXPECT_EQ(failureCode([] { ChannelRows(File::openForReading("C1.tmp"), songRows); }),
              error_code::inputPastEnd);
    EXPECT_EQ(failureCode([&] { ChannelRows(stream, songRows); }), error_code::inputPastEnd);
    EXPECT_EQ(failureCode([] { ChannelRows(File::openForReading("C1.tmp"), songRows - 1); }), 0)
        << "bytes after the last song row are not looked at";
}

TEST(ChannelRows, AFailedReadOfAPieceIsShownAtTheStreamsStep) {
    InTempDir dir;
    writeFile("C1.tmp", fixtureStream());
    CurrentStep current;
    const ChannelRows rows(File::openForReading("C1.tmp"), songRows, 4,
                           ChannelRows::ReadStep{current, 1710});
    const StepScope planStep(current, 1720);
    EXPECT_EQ(rows.cellAt(0).volume, 1);
    EXPECT_EQ(current.location(), 1720) << "a read that succeeds gives the plan its step back";
    std::filesystem::resize_file("C1.tmp", 0);  // the stream lost after it was opened
    EXPECT_EQ(failureCode([&] { rows.cellAt(songRows - 1); }), error_code::inputPastEnd);
    EXPECT_EQ(current.location(), 1710);
}

}  // namespace
}  // namespace smpsforge::testing
