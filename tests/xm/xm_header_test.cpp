/*
 * Modules built in memory are written to a temporary directory and only the header stage is run on
 * them. The tests check the fields it stores, where it leaves the open input, and how it stops on
 * a wrong identification, an unusable field or an early end of file. The header size counts from
 * its own field at offset 60, so the patterns start at 60 plus that size; most of the offsets and
 * limits used here follow from this. Later stages are not run, so pattern rows are still zero and
 * no output files exist.
 */
#include "xm/xm_header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/xm_writer.h"
#include "xm/xm_stage_harness.h"

namespace smpsforge::testing {
namespace {

constexpr std::size_t firstHeaderFieldOffset = 60;

// The bytes the input file holds right after the header: they must be the
// file's bytes from offset 60 + H on.
Bytes nextBytes(XmStages& stages, std::size_t count) {
    return stages.state().inputFile->readUpTo(count);
}

// The caller keeps offset + count within the file; the range is not checked here.
Bytes fileBytesFrom(const Bytes& file, std::size_t offset, std::size_t count) {
    return Bytes(file.begin() + static_cast<std::ptrdiff_t>(offset),
                 file.begin() + static_cast<std::ptrdiff_t>(offset + count));
}

TEST(XmHeader, TakesTheFieldsAndTheOrderList) {
    InTempDir dir;
    XmModule module;
    module.channels = 6;
    // Order 7 names a pattern beyond the three present and is still stored as it stands: this
    // stage takes the list without checking it against the pattern count.
    module.orders = {2, 0, 1, 0, 7};
    module.restart = 3;
    module.patterns = {XmPattern{}, XmPattern{}, XmPattern{}};
    module.writeTo("song.xm");

    XmStages stages("song.xm");
    ASSERT_EQ(stages.readHeader(), StageStop::completed());
    const ConversionState& state = stages.state();
    EXPECT_EQ(state.songLength, 5);
    EXPECT_EQ(state.restartPosition, 3);
    EXPECT_EQ(state.channelCount, 6);
    EXPECT_EQ(state.patternCount, 3);
    EXPECT_EQ(state.orderTable, (std::vector<std::int16_t>{2, 0, 1, 0, 7}));
    // The list already has one entry for each pattern, but the row counts stay 0 until the pattern
    // headers are read.
    EXPECT_EQ(state.patternRows, (std::vector<std::int16_t>{0, 0, 0}));
    EXPECT_EQ(state.step.location(), 0);
    EXPECT_TRUE(stages.run().files.names().empty());
}

TEST(XmHeader, LeavesTheInputAtTheFirstPatternHeaderWhateverTheHeaderSize) {
    struct Case {
        int headerSize;
        int songLength;
        const char* what;
    };
    const Case cases[] = {
        {276, 3, "the usual size"},
        {300, 3, "extra header bytes"},
        {23, 3, "20 + song length, as some trackers save it"},
        {69, 47, "size 69"},
        {40000, 3, "a body above 32767 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InTempDir dir;
        XmModule module;
        module.headerSize = c.headerSize;
        module.orders.assign(static_cast<std::size_t>(c.songLength), 0);
        module.patterns[0].rows = 3;
        module.patterns[0].note(0, 1, 40, 1);
        const Bytes file = module.bytes();
        writeFile("song.xm", file);

        XmStages stages("song.xm");
        ASSERT_EQ(stages.readHeader(), StageStop::completed());
        EXPECT_EQ(stages.state().songLength, c.songLength);
        const std::size_t patternStart =
            firstHeaderFieldOffset + static_cast<std::size_t>(c.headerSize);
        // Twelve bytes reach past the 9-byte pattern header into the packed data. For a header
        // size of 23 they are compared from offset 83.
        EXPECT_EQ(nextBytes(stages, 12), fileBytesFrom(file, patternStart, 12));
    }
}

TEST(XmHeader, ReadsAnOrderListThatFillsTheUsualHeaderExactly) {
    InTempDir dir;
    XmModule module;
    module.orders.clear();
    // The values fall from 255 to 0, so entry 100 is 155. Those above 127 also show that an order
    // byte is read as unsigned.
    for (int k = 0; k < 256; ++k) module.orders.push_back(static_cast<std::uint8_t>(255 - k));
    const Bytes file = module.bytes();
    writeFile("song.xm", file);

    XmStages stages("song.xm");
    ASSERT_EQ(stages.readHeader(), StageStop::completed());
    const ConversionState& state = stages.state();
    ASSERT_EQ(state.orderTable.size(), 256u);
    EXPECT_EQ(state.orderTable.front(), 255);
    EXPECT_EQ(state.orderTable[100], 155);
    EXPECT_EQ(state.orderTable.back(), 0);
    // 60 + 276 = 336: with 20 + 256 bytes used, nothing is left to skip before the first pattern.
    EXPECT_EQ(nextBytes(stages, 9), fileBytesFrom(file, 336, 9));
}

TEST(XmHeader, RefusesAFileWithoutTheIdentificationText) {
    const std::vector<Bytes> files = {
        [] {
            XmModule m;
            m.identification = "extended module: ";
            return m.bytes();
        }(),
        [] {
            XmModule m;
            m.identification = "Extended Module:_";
            return m.bytes();
        }(),
        [] {
            XmModule m;
            m.identification = "Extended Module ";
            return m.bytes();
        }(),
        Bytes{'E', 'x', 't', 'e', 'n', 'd', 'e', 'd', ' ', 'M', 'o', 'd', 'u', 'l', 'e', ':'},
        Bytes{},
    };
    for (const Bytes& file : files) {
        InTempDir dir;
        writeFile("song.xm", file);
        XmStages stages("song.xm");
        EXPECT_EQ(stages.readHeader(), StageStop::refused("File isn't a valid XM"))
            << "a file of " << file.size() << " bytes";
        EXPECT_TRUE(stages.run().files.names().empty());
    }
}

// In these cases code 5 answers a header size that cannot hold the fields or the order list, and
// code 9 a song length or pattern count that is not positive.
TEST(XmHeader, StopsWithTheErrorCodeOfAFieldItCannotUse) {
    struct Case {
        const char* what;
        XmModule module;
        int code;
    };
    const auto with = [](auto change) {
        XmModule module;
        // Two orders need a header of at least 20 + 2 = 22 bytes, which is why a size of 21 is one
        // too small.
        module.orders = {0, 0};
        change(module);
        return module;
    };
    const Case cases[] = {
        {"song length 300 in a header of 276", with([](XmModule& m) { m.orders.assign(300, 0); }),
         5},
        {"an order list one byte longer than the header",
         with([](XmModule& m) { m.headerSize = 21; }), 5},
        {"a body of 15 bytes", with([](XmModule& m) { m.headerSize = 19; }), 5},
        {"a body of 15 bytes and pattern count 0, the fields come first", with([](XmModule& m) {
             m.headerSize = 19;
             m.patternCountField = 0;
         }),
         5},
        {"a body of no bytes", with([](XmModule& m) { m.headerSize = 4; }), 5},
        {"a header size below its own field", with([](XmModule& m) { m.headerSize = 3; }), 5},
        {"a negative header size", with([](XmModule& m) { m.headerSize = -1; }), 5},
        {"song length 0", with([](XmModule& m) { m.songLengthField = 0; }), 9},
        {"a negative song length", with([](XmModule& m) { m.songLengthField = 0x8000; }), 9},
        {"pattern count 0", with([](XmModule& m) { m.patternCountField = 0; }), 9},
        {"pattern count FFFFh", with([](XmModule& m) { m.patternCountField = 0xFFFF; }), 9},
    };
    for (const Case& c : cases) {
        InTempDir dir;
        c.module.writeTo("song.xm");
        XmStages stages("song.xm");
        EXPECT_EQ(stages.readHeader(), StageStop::failed(c.code, 0)) << c.what;
    }
}

TEST(XmHeader, AFileThatEndsInsideTheHeaderIsReadPastItsEnd) {
    XmModule module;
    const Bytes whole = module.bytes();
    // The lengths sit at the edges: 17 is just the identification, 62 is inside the size field, 64
    // is right after it, 79 is one byte short of the fixed fields' end and 335 one short of the
    // whole header.
    for (const std::size_t length : {17u, 40u, 62u, 64u, 79u, 200u, 335u}) {
        InTempDir dir;
        writeFile("song.xm",
                  Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
        XmStages stages("song.xm");
        EXPECT_EQ(stages.readHeader(), StageStop::failed(62, 0)) << "ends after " << length;
    }

    // A header size far beyond the file: skipping its rest runs out too.
    InTempDir dir;
    Bytes file = XmModule{}.bytes();
    // Low byte first this is 7FFFFFFFh, the largest positive 32-bit size; a top byte of FFh would
    // make it negative and lead to code 5 instead.
    file[60] = 0xFF;
    file[61] = 0xFF;
    file[62] = 0xFF;
    file[63] = 0x7F;
    writeFile("song.xm", file);
    XmStages stages("song.xm");
    EXPECT_EQ(stages.readHeader(), StageStop::failed(62, 0));
}

}  // namespace
}  // namespace smpsforge::testing
