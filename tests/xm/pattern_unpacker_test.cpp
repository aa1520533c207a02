/*
 * Checks the unpacking of a module's patterns into one file of 5-byte cells per pattern and
 * channel, named like P0C1.tmp. Most tests write a song.xm in a temporary directory, run XmStages
 * up to the end of the unpacking and compare the files, the played row counts or the failure code
 * and location. Patterns follow one another in the input, so many tests put a known one-row
 * pattern after the one under test: its note comes out right when the reading before it stopped at
 * the correct byte.
 */
#include "xm/pattern_unpacker.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <filesystem>
#include <initializer_list>
#include <set>
#include <string>

#include "support/byte_strings.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"
#include "support/xm_writer.h"
#include "xm/xm_stage_harness.h"

namespace smpsforge::testing {
namespace {

constexpr std::size_t firstPatternOffset = 336;  // 60 + the usual header size 276

// Lays the cells out as the files hold them: note, instrument, volume, effect, parameter. An empty
// pair of braces stands for a cell of five zeros.
Bytes cellBytes(std::initializer_list<XmCell> cells) {
    Bytes bytes;
    for (const XmCell& cell : cells) {
        bytes.insert(bytes.end(),
                     {cell.note, cell.instrument, cell.volume, cell.effect, cell.parameter});
    }
    return bytes;
}

Bytes emptyRows(int rows) {
    return Bytes(static_cast<std::size_t>(rows) * 5, 0);
}

// A one-row pattern with a note in channel 1: read right only when the
// pattern before it consumed exactly its own bytes.
XmPattern followingPattern() {
    XmPattern pattern;
    pattern.rows = 1;
    pattern.note(0, 1, 60, 9);
    return pattern;
}
const Bytes followingPatternChannel1 = cellBytes({{60, 9, 0, 0, 0}});

// The rows are packed by hand, so the expected cells do not depend on how the test's module writer
// packs a pattern.
TEST(PatternUnpacker, FlagBytesAnnounceTheFieldsThatFollowAndPlainBytesAreNotes) {
    InTempDir dir;
    XmModule module;
    module.channels = 5;
    module.orders = {0, 1};
    XmPattern pattern;
    pattern.rows = 2;
    pattern.rawData = Bytes{
        // row 0
        0x80,                                // channel 1: nothing follows
        0x83, 0x31, 0x02,                    // channel 2: note and instrument
        0x9F, 0x61, 0x05, 0x40, 0x08, 0x80,  // channel 3: all five, a key off
        0x0A, 0x01, 0x20, 0x0C, 0x10,        // channel 4: no flag byte, note 10
        0xE1, 0x30,                          // channel 5: bits 5 and 6 mean nothing
        // row 1
        0x9F, 0x00, 0x00, 0x00, 0x00, 0x00,  // channel 1: five zero fields
        0x90, 0x07,                          // channel 2: parameter only
        0x80,                                // channel 3
        0x61, 0x00, 0x00, 0x00, 0x00,        // channel 4: plain key off
        0x8C, 0x0F, 0x20,                    // channel 5: volume and effect
    };
    module.patterns = {pattern, followingPattern()};
    module.writeTo("song.xm");

    XmStages stages("song.xm");
    ASSERT_EQ(stages.throughPatterns(), StageStop::completed());
    // Both cells of channel 1 are empty, one from 80h with nothing after it and one from 9Fh with
    // five zero fields. They must give the same bytes.
    EXPECT_EQ(readFile("P0C1.tmp"), cellBytes({{}, {}}));
    EXPECT_EQ(readFile("P0C2.tmp"), cellBytes({{0x31, 0x02, 0, 0, 0}, {0, 0, 0, 0, 0x07}}));
    EXPECT_EQ(readFile("P0C3.tmp"), cellBytes({{0x61, 0x05, 0x40, 0x08, 0x80}, {}}));
    EXPECT_EQ(readFile("P0C4.tmp"),
              cellBytes({{0x0A, 0x01, 0x20, 0x0C, 0x10}, {0x61, 0, 0, 0, 0}}));
    // E1h has bit 0 set among the lower five, so one byte follows and is the note. 8Ch has bits 2
    // and 3, so 0Fh is the volume and 20h the effect.
    EXPECT_EQ(readFile("P0C5.tmp"), cellBytes({{0x30, 0, 0, 0, 0}, {0, 0, 0x0F, 0x20, 0}}));
    EXPECT_EQ(readFile("P1C1.tmp"), followingPatternChannel1);
    EXPECT_EQ(readFile("P1C5.tmp"), emptyRows(1));
}

// A cell's fields, worked out from its first byte: the bytes that follow are
// 0x11, 0x22 ... in turn.
XmCell expectedCell(std::uint8_t first) {
    // First byte 0Ah gives 0Ah, 11h, 22h, 33h, 44h. First byte 85h has bits 0 and 2 set and gives
    // note 11h and volume 22h, with the other fields 0.
    std::array<std::uint8_t, 5> fields{};
    std::uint8_t next = 0x11;
    for (std::size_t field = 0; field < fields.size(); ++field) {
        if (first < 0x80) {
            fields[field] = field == 0 ? first : next;
            if (field > 0) next = static_cast<std::uint8_t>(next + 0x11);
        } else if ((first >> field) & 1) {
            // The next value moves on for announced fields alone, because a field that is left out
            // takes no byte from the input.
            fields[field] = next;
            next = static_cast<std::uint8_t>(next + 0x11);
        }
    }
    return {fields[0], fields[1], fields[2], fields[3], fields[4]};
}

Bytes packedCell(std::uint8_t first) {
    int follows = 4;
    // The mask drops bits 5, 6 and 7, which announce no field: 9Fh is followed by five bytes and
    // E1h by one. A plain note is followed by four.
    if (first >= 0x80) follows = std::popcount(static_cast<unsigned>(first & 0x1F));
    Bytes bytes{first};
    for (int index = 1; index <= follows; ++index) {
        // The same run of 11h, 22h and so on that expectedCell hands out. Change the two together.
        bytes.push_back(static_cast<std::uint8_t>(0x11 * index));
    }
    return bytes;
}

// Cells far from the end of the file and cells that end it exactly are read
// by different paths; every first byte must come out the same on both.
TEST(PatternUnpacker, EveryFirstByteDecodesTheSameMidFileAndAtTheEndOfTheFile) {
    for (int first = 0; first < 256; ++first) {
        for (const bool atEnd : {false, true}) {
            SCOPED_TRACE(std::to_string(first) + (atEnd ? " at the end" : " mid-file"));
            InTempDir dir;
            XmModule module;
            module.channels = 2;
            module.orders = {0};
            XmPattern pattern;
            pattern.rows = 1;
            Bytes data = packedCell(static_cast<std::uint8_t>(first));
            // An 80h here also shows that channel 1 took the right number of bytes, since channel
            // 2 comes out empty when its reading starts on this byte.
            data.push_back(0x80);  // channel 2, the file's last byte at the end
            pattern.rawData = data;
            module.patterns = {pattern};
            // If channel 1 took one byte too many in the mid-file run, channel 2 would start on an
            // FFh, which announces five fields, and P0C2.tmp would not be empty.
            if (!atEnd) module.trailing = Bytes(64, 0xFF);
            module.writeTo("song.xm");

            XmStages stages("song.xm");
            ASSERT_EQ(stages.throughPatterns(), StageStop::completed());
            EXPECT_EQ(readFile("P0C1.tmp"),
                      cellBytes({expectedCell(static_cast<std::uint8_t>(first))}));
            EXPECT_EQ(readFile("P0C2.tmp"), emptyRows(1));
        }
    }
}

TEST(PatternUnpacker, APatternEndsAtItsFirstRowWithABreak) {
    struct Break {
        int row, channel;
        std::uint8_t effect, volume, parameter;
    };
    struct Case {
        const char* what;
        std::vector<Break> breaks;
        int playedRows;
    };
    // The played rows are the first break row plus 1. Breaks in rows 9 and 5 give 6, although row
    // 9 is listed first. 0Dh counts in the effect byte and not in the volume or the parameter, and
    // a position jump, 0Bh, cuts nothing.
    const Case cases[] = {
        {"no break", {}, 64},
        {"a break in row 0", {{0, 1, 0x0D, 0, 0}}, 1},
        {"a break in the last row", {{63, 2, 0x0D, 0, 0}}, 64},
        {"breaks in rows 5 and 9", {{9, 1, 0x0D, 0, 0}, {5, 3, 0x0D, 0, 0}}, 6},
        {"a break with a parameter", {{15, 4, 0x0D, 0, 0x20}}, 16},
        {"a position jump, and 13 outside the effect byte",
         {{3, 1, 0x0B, 0, 0}, {4, 2, 0, 0x0D, 0}, {5, 3, 0x0C, 0, 0x0D}},
         64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InTempDir dir;
        XmModule module;
        module.orders = {0, 1};
        XmPattern pattern;
        // Row 0 is played in all cases, so this note must be the first byte of channel 4's file
        // whatever the break does.
        pattern.note(0, 4, 25, 1);
        for (const Break& b : c.breaks) {
            pattern.set(b.row, b.channel, {0, 0, b.volume, b.effect, b.parameter});
        }
        module.patterns = {pattern, followingPattern()};
        module.writeTo("song.xm");

        XmStages stages("song.xm");
        ASSERT_EQ(stages.throughPatterns(), StageStop::completed());
        EXPECT_EQ(stages.state().patternRows[0], c.playedRows);
        const Bytes channel4 = readFile("P0C4.tmp");
        // The files end with the last played row, at 5 bytes a row. This is asserted before the
        // first byte is looked at, so an empty file cannot be indexed.
        ASSERT_EQ(channel4.size(), 5u * static_cast<std::size_t>(c.playedRows));
        EXPECT_EQ(channel4[0], 25);
        // The rows after a break are still in the input. The next pattern comes out right only if
        // the reading has passed over them.
        EXPECT_EQ(readFile("P1C1.tmp"), followingPatternChannel1);
    }
}

// The break ends the pattern after its row, not at its cell: channel 2, which comes after the
// break in the same row, still gets its note 97. Both files hold rows 0 to 2.
TEST(PatternUnpacker, ABreakRowKeepsItsOwnCells) {
    InTempDir dir;
    XmModule module;
    module.channels = 2;
    module.patterns[0].set(2, 1, {0, 0, 0, 0x0D, 0x10}).note(2, 2, 97);
    module.writeTo("song.xm");

    XmStages stages("song.xm");
    ASSERT_EQ(stages.throughPatterns(), StageStop::completed());
    EXPECT_EQ(readFile("P0C1.tmp"), joined({emptyRows(2), cellBytes({{0, 0, 0, 0x0D, 0x10}})}));
    EXPECT_EQ(readFile("P0C2.tmp"), joined({emptyRows(2), cellBytes({{97, 0, 0, 0, 0}})}));
}

TEST(PatternUnpacker, PackedDataSizeZeroMeansEmptyRowsAndNoDataInTheFile) {
    InTempDir dir;
    XmModule module;
    module.channels = 2;
    module.orders = {0, 1, 2};
    XmPattern full;
    for (int row = 0; row < 64; ++row) {
        // Fills both channels in all 64 rows, so that cells left over from this pattern would show
        // in the files of the empty one.
        full.note(row, 1, static_cast<std::uint8_t>(row + 1), 1).note(row, 2, 50, 2);
    }
    XmPattern empty;
    empty.noData = true;
    module.patterns = {full, empty, followingPattern()};
    module.writeTo("song.xm");

    XmStages stages("song.xm");
    ASSERT_EQ(stages.throughPatterns(), StageStop::completed());
    // A pattern without data still counts its 64 rows.
    EXPECT_EQ(stages.state().patternRows, (std::vector<std::int16_t>{64, 64, 1}));
    // The grid still holds the first pattern's notes; none may reach these files.
    EXPECT_EQ(readFile("P1C1.tmp"), emptyRows(64));
    EXPECT_EQ(readFile("P1C2.tmp"), emptyRows(64));
    EXPECT_EQ(readFile("P2C1.tmp"), followingPatternChannel1);
}

// The row count times the channel count decides how much is read. Four rows of four channels are
// 16 cells of at least a byte each, far more than the size of 1 written in the header, and the
// next pattern is found after the last of them.
TEST(PatternUnpacker, CellsAreReadByCountWhateverThePackedDataSaysItsSizeIs) {
    InTempDir dir;
    XmModule module;
    module.orders = {0, 1};
    XmPattern pattern;
    pattern.rows = 4;
    pattern.note(3, 4, 12, 3);
    pattern.packedSizeField = 1;
    module.patterns = {pattern, followingPattern()};
    module.writeTo("song.xm");

    XmStages stages("song.xm");
    ASSERT_EQ(stages.throughPatterns(), StageStop::completed());
    EXPECT_EQ(readFile("P0C4.tmp"), joined({emptyRows(3), cellBytes({{12, 3, 0, 0, 0}})}));
    EXPECT_EQ(readFile("P1C1.tmp"), followingPatternChannel1);
}

// The row count decides even when the header claims 40 bytes of data: no cell is read, and the
// reading goes on at the next pattern's header.
TEST(PatternUnpacker, RowCountZeroReadsNoCellAndGivesEmptyFiles) {
    for (const bool claimsData : {false, true}) {
        SCOPED_TRACE(claimsData ? "a packed data size that is not 0" : "packed data size 0");
        InTempDir dir;
        XmModule module;
        module.channels = 3;
        module.orders = {0, 1};
        XmPattern pattern;
        pattern.rows = 0;
        if (claimsData) {
            pattern.packedSizeField = 40;
        } else {
            pattern.noData = true;
        }
        module.patterns = {pattern, followingPattern()};
        module.writeTo("song.xm");

        XmStages stages("song.xm");
        ASSERT_EQ(stages.throughPatterns(), StageStop::completed());
        EXPECT_EQ(stages.state().patternRows[0], 0);
        for (const char* name : {"P0C1.tmp", "P0C2.tmp", "P0C3.tmp"}) {
            // Asserted first because file_size throws when the file does not exist. A pattern
            // without rows must still leave its files, with nothing in them.
            ASSERT_TRUE(std::filesystem::exists(name)) << name;
            EXPECT_EQ(std::filesystem::file_size(name), 0u) << name;
        }
        EXPECT_EQ(readFile("P1C1.tmp"), followingPatternChannel1);
    }
}

TEST(PatternUnpacker, SkipsTheExtraBytesOfALongerPatternHeader) {
    // 9 is the least header length and leaves nothing to skip. 10 leaves one byte, 272 leaves 263
    // and 40000 leaves 39991, the last being a length that a signed 16-bit number cannot hold.
    for (const int headerLength : {9, 10, 272, 40000}) {
        SCOPED_TRACE(headerLength);
        InTempDir dir;
        XmModule module;
        module.orders = {0, 1};
        XmPattern pattern;
        pattern.rows = 16;
        pattern.headerLength = headerLength;
        pattern.note(0, 2, 49, 1).note(15, 3, 97);
        module.patterns = {pattern, followingPattern()};
        module.writeTo("song.xm");

        XmStages stages("song.xm");
        ASSERT_EQ(stages.throughPatterns(), StageStop::completed());
        EXPECT_EQ(stages.state().patternRows[0], 16);
        EXPECT_EQ(readFile("P0C2.tmp"), joined({cellBytes({{49, 1, 0, 0, 0}}), emptyRows(15)}));
        EXPECT_EQ(readFile("P0C3.tmp"), joined({emptyRows(15), cellBytes({{97, 0, 0, 0, 0}})}));
        EXPECT_EQ(readFile("P1C1.tmp"), followingPatternChannel1);
    }
}

// 256 rows are the most a pattern may have, and the one note sits in the last cell of the last
// row.
TEST(PatternUnpacker, APatternOf256RowsFillsTheWholeGrid) {
    InTempDir dir;
    XmModule module;
    module.channels = 2;
    XmPattern pattern;
    pattern.rows = 256;
    pattern.packed = false;
    // Without packing the cell starts with its note. Instrument 128 is 80h, which must be taken as
    // a field here, since a flag byte can stand only at the start of a cell.
    pattern.note(255, 2, 96, 128);
    module.patterns = {pattern};
    module.writeTo("song.xm");

    XmStages stages("song.xm");
    ASSERT_EQ(stages.throughPatterns(), StageStop::completed());
    EXPECT_EQ(stages.state().patternRows[0], 256);
    EXPECT_EQ(readFile("P0C1.tmp"), emptyRows(256));
    EXPECT_EQ(readFile("P0C2.tmp"), joined({emptyRows(255), cellBytes({{96, 128, 0, 0, 0}})}));
}

// With 13 patterns the names reach two digits, and 13 * 2 channels make 26 files.
TEST(PatternUnpacker, WritesOneFilePerPatternAndChannelAndClosesTheInput) {
    InTempDir dir;
    XmModule module;
    module.channels = 2;
    module.patterns.assign(13, XmPattern{});
    // Damaged instrument data after the patterns is never read.
    module.trailing = Bytes{0x01, 0x00, 0x00, 0x00, 0xFF};
    module.writeTo("song.xm");

    XmStages stages("song.xm");
    ASSERT_EQ(stages.throughPatterns(), StageStop::completed());
    // The input must be given up by the end of the stage, not held until the run is over.
    EXPECT_EQ(stages.state().inputFile, nullptr);
    std::set<std::string> expected{"song.xm"};
    for (int p = 0; p < 13; ++p) {
        for (int c = 1; c <= 2; ++c) {
            expected.insert("P" + std::to_string(p) + "C" + std::to_string(c) + ".tmp");
        }
    }
    // The whole directory is compared, so an extra file left behind fails the test as much as a
    // missing one.
    EXPECT_EQ(dir.files(), expected);
    EXPECT_TRUE(dir.files().contains("P12C2.tmp"));
    // song.xm is the user's and is not among the names the run has written, hence 26 and not 27.
    EXPECT_EQ(stages.run().files.names().size(), 26u);
}

TEST(PatternUnpacker, StopsWithTheCodeAndLocationOfTheStepThatFails) {
    struct Case {
        const char* what;
        Bytes file;
        int code;
        std::uint16_t location;
    };
    // Builds the bytes of a module whose first pattern has 8 rows and a single note in its very
    // last cell. The change is made before the bytes are laid out, so a case can alter a field or
    // the packing.
    const auto with = [](auto change) {
        XmModule module;
        module.patterns[0].rows = 8;
        module.patterns[0].note(7, 4, 30, 1);
        change(module);
        return module.bytes();
    };
    const auto cut = [](Bytes bytes, std::size_t length) {
        bytes.resize(length);
        return bytes;
    };
    // Code 9 at 486 is a bad channel count, 5 at 7646 a pattern header that does not hold
    // together, and 62 the end of the file, at 7646 in a header and at 703 in the cells. In the
    // flag byte case 31 empty cells take a byte each, and 2 more bytes are the last cell's flag
    // byte and note, so its instrument is missing. Without flag bytes, 7 bytes are one cell and
    // the first two fields of the next.
    const Case cases[] = {
        {"channel count 0", with([](XmModule& m) { m.channelCountField = 0; }), 9, 486},
        {"channel count FFFFh", with([](XmModule& m) { m.channelCountField = 0xFFFF; }), 9, 486},
        {"channel count 257: more than any tracker writes",
         with([](XmModule& m) { m.channelCountField = 257; }), 9, 486},
        {"pattern header length 8", with([](XmModule& m) { m.patterns[0].headerLengthField = 8; }),
         5, 7646},
        {"pattern header length 0", with([](XmModule& m) { m.patterns[0].headerLengthField = 0; }),
         5, 7646},
        {"pattern header length FFFFFFFFh",
         with([](XmModule& m) { m.patterns[0].headerLengthField = 0xFFFFFFFF; }), 5, 7646},
        {"row count 257", with([](XmModule& m) { m.patterns[0].rowCountField = 257; }), 5, 7646},
        {"row count 8000h", with([](XmModule& m) { m.patterns[0].rowCountField = 0x8000; }), 5,
         7646},
        {"fewer patterns stored than counted", with([](XmModule& m) { m.patternCountField = 2; }),
         62, 7646},
        {"a file that ends inside a pattern header",
         cut(with([](XmModule&) {}), firstPatternOffset + 6), 62, 7646},
        {"a file that ends inside a longer pattern header",
         cut(with([](XmModule& m) { m.patterns[0].headerLength = 272; }), firstPatternOffset + 100),
         62, 7646},
        {"a pattern header length far beyond the file",
         with([](XmModule& m) { m.patterns[0].headerLengthField = 0x7FFFFFFF; }), 62, 7646},
        {"a file that ends inside the cells",
         cut(with([](XmModule&) {}), firstPatternOffset + 9 + 20), 62, 703},
        {"a file that ends inside the fields a flag byte announces",
         cut(with([](XmModule&) {}), firstPatternOffset + 9 + 31 + 2), 62, 703},
        {"a file that ends inside a cell without a flag byte",
         cut(with([](XmModule& m) { m.patterns[0].packed = false; }), firstPatternOffset + 9 + 7),
         62, 703},
    };
    for (const Case& c : cases) {
        InTempDir dir;
        // Written from raw bytes, since several cases are cut after the module has been laid out.
        writeFile("song.xm", c.file);
        XmStages stages("song.xm");
        EXPECT_EQ(stages.throughPatterns(), StageStop::failed(c.code, c.location)) << c.what;
    }
}

// A run meets its failures in the order of the steps: every pattern before
// a damaged one is written, and a write failure of an earlier pattern comes
// before the damage of a later one.
TEST(PatternUnpacker, FailuresComeInTheOrderOfTheSteps) {
    XmModule module;
    module.channels = 4;
    const int patterns = 5;
    // The order list names pattern 0 alone, yet patterns 1 to 3 are expected as files too: the
    // unpacking goes by the patterns stored, not by the order list.
    module.orders = {0};
    module.patterns.assign(static_cast<std::size_t>(patterns), followingPattern());
    const Bytes whole = module.bytes();
    // Two bytes less leave the last pattern's header whole and cut into its cells, which is why
    // the stop is at 703 and not at 7646.
    const Bytes cutInLastPattern(whole.begin(), whole.end() - 2);
    const std::string lastPatternFile = "P" + std::to_string(patterns - 1) + "C1.tmp";

    {
        SCOPED_TRACE("the patterns before a damaged one are all written");
        InTempDir dir;
        writeFile("song.xm", cutInLastPattern);
        XmStages stages("song.xm");
        EXPECT_EQ(stages.throughPatterns(), StageStop::failed(62, 703));
        EXPECT_EQ(readFile("P0C1.tmp"), followingPatternChannel1);
        EXPECT_EQ(readFile("P" + std::to_string(patterns - 2) + "C1.tmp"),
                  followingPatternChannel1);
        // The damaged pattern leaves no file, so files are not created until its cells have been
        // read.
        EXPECT_FALSE(std::filesystem::exists(lastPatternFile));
    }
    {
        SCOPED_TRACE("writing an earlier pattern fails before a later one is found damaged");
        InTempDir dir;
        writeFile("song.xm", cutInLastPattern);
        XmStages stages("song.xm");
        // The same damaged file now fails with 61 at 704. The first pattern cannot be written
        // under the limit, and that must be reported although the input would also have run out
        // later.
        EXPECT_EQ(inChildWithFileSizeLimit(0, [&] { return describe(stages.throughPatterns()); }),
                  "failed 61 at 704");
    }
}

// An order entry is one byte, so 255 is the highest pattern it can name. The order list uses just
// that one, which shows that the last pattern within reach is still unpacked.
TEST(PatternUnpacker, PatternsThatNoOrderEntryCanNameAreNotRead) {
    InTempDir dir;
    XmModule module;
    module.channels = 2;
    module.orders = {255};
    module.patterns.assign(256, XmPattern{});
    for (XmPattern& pattern : module.patterns) pattern.rows = 1;
    module.patterns[255].note(0, 1, 40, 1);
    module.patternCountField = 1000;  // the rest of the file is no pattern data
    // Read as a pattern header, these bytes would give a length of FFFFFFFFh, which is refused
    // with code 5. The run completes only if the reading stops before them.
    module.trailing = Bytes(40, 0xFF);
    writeFile("song.xm", module.bytes());
    XmStages stages("song.xm");
    EXPECT_EQ(stages.throughStreams(), StageStop::completed());
    EXPECT_EQ(readFile("C1.tmp"), cellBytes({{40, 1, 0, 0, 0}}));
    EXPECT_FALSE(std::filesystem::exists("P256C1.tmp"));
}

TEST(PatternUnpacker, AFullDiskWhilePatternFilesAreWrittenFailsAt704) {
    InTempDir dir;
    XmModule module;
    module.writeTo("song.xm");

    XmStages stages("song.xm");
    // The input is written before the child is started, so the limit of 0 bytes strikes the
    // pattern files and not song.xm. The child's result comes back as text.
    EXPECT_EQ(inChildWithFileSizeLimit(0, [&] { return describe(stages.throughPatterns()); }),
              "failed 61 at 704");
}

}  // namespace
}  // namespace smpsforge::testing
