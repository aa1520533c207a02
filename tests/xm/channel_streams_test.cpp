/*
 * Checks the stage that joins the unpacked cells of each pattern and channel into one stream per
 * channel, C1.tmp and up, and that works out the song's length and loop row. The tests write a
 * small module as song.xm in a temporary directory, run the stages through XmStages and look at
 * the files and state left behind. Marked cells let the expected bytes be worked out without the
 * unpacker. Tests that step in between the stages call throughPatterns() first and build the
 * streams afterwards, because the streams are made from what the unpacking leaves.
 */
#include "xm/channel_streams.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/byte_strings.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"
#include "support/xm_writer.h"
#include "xm/xm_stage_harness.h"

namespace smpsforge::testing {
namespace {

// A cell takes 5 bytes in the files, so 64 empty rows are 320 zero bytes.
Bytes emptyRows(int rows) {
    return Bytes(static_cast<std::size_t>(rows) * 5, 0);
}

// A pattern whose every row of every channel holds a cell that tells the
// pattern (instrument), the channel (volume) and the row (note) apart.
XmPattern markedPattern(int rows, int channels, std::uint8_t instrument) {
    XmPattern pattern;
    pattern.rows = rows;
    for (int row = 0; row < rows; ++row) {
        for (int channel = 1; channel <= channels; ++channel) {
            // Rows count from 0 and channels from 1. The note runs from 1 to 96 and wraps: row 95
            // gives 96 and row 96 gives 1 again. The effect stays 0, so no marked cell ends its
            // pattern early.
            pattern.set(row, channel,
                        {static_cast<std::uint8_t>(row % 96 + 1), instrument,
                         static_cast<std::uint8_t>(channel), 0, 0});
        }
    }
    return pattern;
}

// The bytes one channel of markedPattern must give, worked out apart from the code under test. Row
// 0 of channel 2 with instrument 1 is 1, 1, 2, 0, 0. The formula must stay in step with the one in
// markedPattern.
Bytes markedCells(int rows, int channel, std::uint8_t instrument) {
    Bytes bytes;
    for (int row = 0; row < rows; ++row) {
        bytes.insert(bytes.end(), {static_cast<std::uint8_t>(row % 96 + 1), instrument,
                                   static_cast<std::uint8_t>(channel), 0, 0});
    }
    return bytes;
}

// Three positions over two patterns: 64 + 32 + 64 = 160 rows, or 800 bytes a stream. Pattern 0 is
// played twice, so its cells are needed again after pattern 1.
XmModule orderZeroOneZero(int restart) {
    XmModule module;
    module.channels = 3;
    module.orders = {0, 1, 0};
    module.restart = restart;
    module.patterns = {markedPattern(64, 3, 1), markedPattern(32, 3, 2)};
    return module;
}

// Restart position 1 puts the loop row at 64, the rows of position 0 alone.
TEST(ChannelStreams, LayEachChannelOutInOrderListOrder) {
    InTempDir dir;
    orderZeroOneZero(1).writeTo("song.xm");

    XmStages stages("song.xm");
    ASSERT_EQ(stages.throughStreams(), StageStop::completed());
    const ConversionState& state = stages.state();
    EXPECT_EQ(state.songRows, 160);
    EXPECT_EQ(state.loopRow, 64);
    for (int channel = 1; channel <= 3; ++channel) {
        SCOPED_TRACE(channel);
        const Bytes stream = readFile("C" + std::to_string(channel) + ".tmp");
        // A wrong length ends the test here, before the comparison below would print two long byte
        // lists.
        ASSERT_EQ(stream.size(), 800u);
        EXPECT_EQ(stream, joined({markedCells(64, channel, 1), markedCells(32, channel, 2),
                                  markedCells(64, channel, 1)}));
    }
    EXPECT_EQ(state.step.location(), 0) << "a stage that completes gives its step back";
}

// Pattern-channel cells kept in memory and files read back make the same
// streams: none kept, the first few (up to the middle of pattern 1), all.
TEST(ChannelStreams, AreTheSameWhicheverPatternChannelCellsAreKeptInMemory) {
    // 3 channels of 64 rows at 5 bytes make 960 bytes. The middle budget adds 32 * 5 = 160, which
    // is room for exactly one channel of pattern 1, so that run mixes kept cells with cells read
    // from files.
    const std::size_t bytesOfPatternZero = 3 * 64 * 5;
    for (const std::size_t budget :
         {std::size_t{0}, bytesOfPatternZero + 32 * 5, KeptPatternCells::defaultBudget}) {
        SCOPED_TRACE(budget);
        InTempDir dir;
        orderZeroOneZero(1).writeTo("song.xm");
        XmStages stages("song.xm");
        // The budget has to be set before the stages run, since the cells are kept while the
        // patterns are unpacked.
        stages.keptCells() = KeptPatternCells(budget);
        ASSERT_EQ(stages.throughStreams(), StageStop::completed());
        for (int channel = 1; channel <= 3; ++channel) {
            EXPECT_EQ(readFile("C" + std::to_string(channel) + ".tmp"),
                      joined({markedCells(64, channel, 1), markedCells(32, channel, 2),
                              markedCells(64, channel, 1)}))
                << "channel " << channel;
        }
        // With budget 0 nothing was kept to begin with, so this check tells something for the two
        // larger budgets.
        EXPECT_FALSE(stages.keptCells().find(0, 1)) << "the memory is freed";
    }
}

// A pattern-channel file changed behind the run's back after the unpacking
// shows in a stream only where its cells were not kept.
TEST(ChannelStreams, KeptCellsAreTakenInsteadOfTheirFile) {
    // 320 bytes, the size of the real P0C2.tmp, so the replaced file still fits the row count and
    // differs in content alone.
    const Bytes changed(64 * 5, 0xAA);
    for (const bool keepAll : {true, false}) {
        SCOPED_TRACE(keepAll ? "every file kept" : "none kept");
        InTempDir dir;
        orderZeroOneZero(1).writeTo("song.xm");
        XmStages stages("song.xm");
        stages.keptCells() =
            KeptPatternCells(keepAll ? KeptPatternCells::defaultBudget : 0);
        // Stops between the two stages: the cells are already kept or dropped here, and the
        // streams have not been started.
        ASSERT_EQ(stages.throughPatterns(), StageStop::completed());
        writeFile("P0C2.tmp", changed);
        ASSERT_NO_THROW(buildChannelStreams(stages.run(), stages.keptCells()));
        // Pattern 0 stands at the first and the last position, so the changed bytes must show up
        // at both places or at neither.
        const Bytes pattern0 = keepAll ? markedCells(64, 2, 1) : changed;
        EXPECT_EQ(readFile("C2.tmp"), joined({pattern0, markedCells(32, 2, 2), pattern0}));
    }
}

TEST(ChannelStreams, TheLoopRowCountsTheRowsBeforeTheRestartPosition) {
    struct Case {
        int restartField;
        std::int32_t loopRow;
    };
    // With three positions, restart 2 gives 64 + 32 = 96. Restart 3 is one past the last position
    // and gives 0, as do the larger values, among them FFFFh, which would be -1 if read as signed.
    const Case cases[] = {
        {0, 0}, {1, 64}, {2, 96}, {3, 0}, {4, 0}, {0xFFFF, 0}, {0x7FFF, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.restartField);
        InTempDir dir;
        orderZeroOneZero(c.restartField).writeTo("song.xm");
        XmStages stages("song.xm");
        ASSERT_EQ(stages.throughStreams(), StageStop::completed());
        // The restart position moves the loop row but leaves the song's length alone.
        EXPECT_EQ(stages.state().songRows, 160);
        EXPECT_EQ(stages.state().loopRow, c.loopRow);
    }
}

// A break in row 15 leaves 16 rows of pattern 1, and pattern 2 has none. Restart position 3
// therefore lies after 64 + 16 + 0 = 80 rows, and the position without rows adds nothing to the
// stream.
TEST(ChannelStreams, ShortenedAndEmptyPatternsCountOnlyTheRowsTheyPlay) {
    InTempDir dir;
    XmModule module;
    module.channels = 1;
    module.orders = {0, 1, 2, 1};
    module.restart = 3;
    XmPattern broken = markedPattern(64, 1, 2);
    // Note 16, instrument 2 and volume 1 are what markedPattern put in this cell already, so the
    // effect byte is the one difference.
    broken.set(15, 1, {16, 2, 1, 0x0D, 0});
    XmPattern noRows;
    noRows.rows = 0;
    module.patterns = {markedPattern(64, 1, 1), broken, noRows};
    module.writeTo("song.xm");

    XmStages stages("song.xm");
    ASSERT_EQ(stages.throughStreams(), StageStop::completed());
    EXPECT_EQ(stages.state().songRows, 64 + 16 + 0 + 16);
    EXPECT_EQ(stages.state().loopRow, 64 + 16);
    Bytes breakRows = markedCells(16, 1, 2);
    // Row 15 starts at byte 75 and the effect is byte 3 of a cell, so this sets byte 78.
    breakRows[15 * 5 + 3] = 0x0D;
    EXPECT_EQ(readFile("C1.tmp"), joined({markedCells(64, 1, 1), breakRows, breakRows}));
}

// One pattern is stored, so order entries 5 and 1 both name patterns that the file lacks. Each
// counts 64 rows, which puts restart position 2 at row 32 + 64 = 96.
TEST(ChannelStreams, AnOrderEntryWithoutAStoredPatternPlaysAsSixtyFourEmptyRows) {
    InTempDir dir;
    XmModule module;
    module.channels = 2;
    module.orders = {0, 5, 0, 1};
    module.restart = 2;
    module.patterns = {markedPattern(32, 2, 1)};
    module.writeTo("song.xm");
    // A file of the user's that happens to bear the missing pattern's name.
    writeFile("P5C1.tmp", Bytes(320, 0xAA));
    // Unlike the 320 bytes above, 10 bytes are not the size of 64 rows. Neither a fitting nor a
    // wrong length may bring a stray file into the streams.
    writeFile("P1C2.tmp", Bytes(10, 0xBB));

    XmStages stages("song.xm");
    ASSERT_EQ(stages.throughStreams(), StageStop::completed());
    EXPECT_EQ(stages.state().songRows, 32 + 64 + 32 + 64);
    EXPECT_EQ(stages.state().loopRow, 96);
    EXPECT_EQ(readFile("C1.tmp"),
              joined({markedCells(32, 1, 1), emptyRows(64), markedCells(32, 1, 1), emptyRows(64)}));
    EXPECT_EQ(readFile("C2.tmp"),
              joined({markedCells(32, 2, 1), emptyRows(64), markedCells(32, 2, 1), emptyRows(64)}));
    // The run must not count the user's file as its own, nor change its bytes.
    EXPECT_FALSE(stages.run().files.wrote("P5C1.tmp"));
    EXPECT_EQ(readFile("P5C1.tmp"), Bytes(320, 0xAA));
}

// The song has 76547 rows, more than 16 bits can count, and each stream takes 382735 bytes.
TEST(ChannelStreams, ALongSongIsWrittenWhole) {
    InTempDir dir;
    XmModule module;
    module.channels = 2;
    module.orders.assign(300, 0);
    module.orders[299] = 1;
    // The usual header size of 276 covers 20 bytes and 256 order entries. A list of 300 entries
    // needs 320.
    module.headerSize = 20 + 300;
    module.patterns = {markedPattern(256, 2, 1), markedPattern(3, 2, 2)};
    module.writeTo("song.xm");

    XmStages stages("song.xm");
    ASSERT_EQ(stages.throughStreams(), StageStop::completed());
    EXPECT_EQ(stages.state().songRows, 299 * 256 + 3);
    Bytes expected;
    for (int k = 0; k < 299; ++k) {
        const Bytes cells = markedCells(256, 2, 1);
        expected.insert(expected.end(), cells.begin(), cells.end());
    }
    const Bytes last = markedCells(3, 2, 2);
    expected.insert(expected.end(), last.begin(), last.end());
    // Compared inside EXPECT_TRUE so that a difference prints one line instead of both byte lists.
    EXPECT_TRUE(readFile("C2.tmp") == expected) << "C2.tmp differs";
}

TEST(ChannelStreams, TheLoopQuestionTakesYOrNInEitherCase) {
    struct Case {
        std::vector<std::string> answers;
        bool songLoops;
    };
    // An answer counts when it is a single letter. "yes" begins with the right letter but is
    // refused like "maybe" and the empty line, and the question is put again.
    const Case cases[] = {
        {{"y"}, true},
        {{"Y"}, true},
        {{"maybe", "n"}, false},
        {{"yes", "", "N"}, false},
    };
    const std::string question = "Do you want this song to loop (Y/N)? ";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers.front());
        InTempDir dir;
        orderZeroOneZero(1).writeTo("song.xm");
        XmStages stages("song.xm", c.answers);
        ASSERT_EQ(stages.throughStreams(), StageStop::completed());
        EXPECT_EQ(stages.state().songLoops, c.songLoops);
        // The answer does not change the loop row.
        EXPECT_EQ(stages.state().loopRow, 64);
        std::string shown;
        // The question must appear once per answer given, so three answers, two of them refused,
        // show it three times.
        for (const std::string& answer : c.answers) shown += question + answer + "\n";
        EXPECT_EQ(stages.console().screen(), shown);
    }
}

TEST(ChannelStreams, InputThatEndsAtTheLoopQuestionEndsTheStage) {
    InTempDir dir;
    orderZeroOneZero(1).writeTo("song.xm");
    // No answers are supplied, so the input is already at its end when the question comes.
    XmStages stages("song.xm", {});
    ASSERT_EQ(stages.throughPatterns(), StageStop::completed());
    // The unpacking completed without an answer, so it is this stage that asks. It does so before
    // it creates the first stream, as the check below shows.
    EXPECT_THROW(buildChannelStreams(stages.run(), stages.keptCells()), InputEnded);
    EXPECT_FALSE(std::filesystem::exists("C1.tmp"));
}

TEST(ChannelStreams, AFullDiskWhileAStreamIsWrittenFailsAt447) {
    InTempDir dir;
    orderZeroOneZero(1).writeTo("song.xm");

    XmStages stages("song.xm");
    // The pattern files are written here without a limit. The limit holds in the child alone,
    // where the streams are built, so the failure is reported at 447 and not at the 704 of the
    // pattern files.
    ASSERT_EQ(stages.throughPatterns(), StageStop::completed());
    EXPECT_EQ(inChildWithFileSizeLimit(0, [&] { return describe(stages.streams()); }),
              "failed 61 at 447");
}

// The module of orderZeroOneZero: 3 channels; the files of pattern 0 hold
// 64 rows (320 bytes), those of pattern 1 32 rows (160 bytes), each stream
// 160 rows (800 bytes). A file takes whole blocks: at 4096 bytes a block the
// six pattern-channel files take six, asked for before the first of them is
// written, and the streams three.
TEST(ChannelStreams, ADiskWithoutRoomForThemStopsTheRunBeforeTheFirstFileOfAStage) {
    struct Case {
        std::uint64_t roomBytes;
        std::uint64_t blockSize;
        StageStop stop;
        bool patternFilesWritten;
    };
    // With blocks of 1 byte the pattern files need 3 * 320 + 3 * 160 = 1440 bytes, so 959 stop the
    // run at 704. 2399 bytes are enough for those but one short of the 2400 for the streams, which
    // stops it at 447.
    const Case cases[] = {
        {6 * 4096 - 1, 4096, StageStop::failed(61, 704), false},
        {6 * 4096, 4096, StageStop::completed(), true},
        {3 * 320 - 1, 1, StageStop::failed(61, 704), false},
        {3 * 800 - 1, 1, StageStop::failed(61, 447), true},
        {3 * 800, 1, StageStop::completed(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.roomBytes << " bytes free, blocks of " << c.blockSize);
        InTempDir dir;
        orderZeroOneZero(1).writeTo("song.xm");
        XmStages stages("song.xm");
        // The query gives the same room however much has been written, so both stages are measured
        // against the full number of the case.
        stages.run().files.setFreeSpaceQuery(
            [&c] { return std::optional<FreeSpace>(FreeSpace{c.roomBytes, c.blockSize}); });
        EXPECT_EQ(stages.throughStreams(), c.stop);
        EXPECT_EQ(std::filesystem::exists("P0C1.tmp"), c.patternFilesWritten);
        const bool streamsWritten = c.stop == StageStop::completed();
        for (const char* stream : {"C1.tmp", "C2.tmp", "C3.tmp"}) {
            EXPECT_EQ(std::filesystem::exists(stream), streamsWritten) << stream;
        }
    }
}

// Read system calls of this process so far, where the system counts them.
std::optional<long long> readCallsSoFar() {
    // The file holds pairs of a key with its colon and a number. Where it does not exist the
    // stream fails at once, the loop is not entered and the result is empty.
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "syscr:") return value;
    }
    return std::nullopt;
}

// A song of 40 positions over two patterns: each of the six pattern-channel
// files is read once, not once per position, whether or not its cells
// were kept.
TEST(ChannelStreams, ReadEachPatternChannelFileOnceWhateverTheOrderList) {
    if (!readCallsSoFar()) GTEST_SKIP() << "no count of read calls on this system";
    InTempDir dir;
    XmModule module = orderZeroOneZero(0);
    module.orders.clear();
    for (int position = 0; position < 40; ++position) {
        module.orders.push_back(static_cast<std::uint8_t>(position % 2));
    }
    module.writeTo("song.xm");
    XmStages stages("song.xm");
    // With nothing kept, the stage has to take all its cells from the files.
    stages.keptCells() = KeptPatternCells(0);
    ASSERT_EQ(stages.throughPatterns(), StageStop::completed());

    // Counted after the unpacking, so that the reads of song.xm stay out of the difference.
    const long long before = *readCallsSoFar();
    ASSERT_EQ(stages.streams(), StageStop::completed());
    const long long reads = *readCallsSoFar() - before;
    // Six files, a read each, and the count's own last read; a read per
    // position and channel would be 120.
    EXPECT_LE(reads, 2 * 3 + 2) << "read calls while the streams were built";
    Bytes expected;
    // 40 alternating positions are 20 passes over pattern 0 and then pattern 1.
    for (int pass = 0; pass < 20; ++pass) {
        expected = joined({expected, markedCells(64, 2, 1), markedCells(32, 2, 2)});
    }
    EXPECT_EQ(readFile("C2.tmp"), expected);
}

}  // namespace
}  // namespace smpsforge::testing
