#include "tracker/tracker_module.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/failure.h"
#include "support/xm_writer.h"

namespace smpsforge::testing {
namespace {

using tracker::TrackerModule;

TrackerModule read(const Bytes& bytes, const tracker::ReadOptions& options = {}) {
    const ModuleInMemory memory(bytes);
    return tracker::readTrackerModule(memory, options);
}

int failureCode(const Bytes& bytes) {
    try {
        (void)read(bytes);
    } catch (const Failure& failure) {
        return failure.code();
    }
    return 0;
}

XmInstrument squareInstrument() {
    XmInstrument instrument;
    instrument.samples = {squareWave()};
    instrument.fadeout = 300;
    return instrument;
}

TEST(TrackerModule, TakesTheHeadersTempoFlagsAndOrderList) {
    XmModule module;
    module.channels = 3;
    module.tempo = 4;
    module.bpm = 150;
    module.restart = 1;
    module.linearFrequencies = false;
    module.orders = {1, 0, 1};
    module.patterns = {XmPattern(2), XmPattern(5)};
    module.instruments = {squareInstrument()};
    const TrackerModule tracker = read(module.bytes());
    EXPECT_EQ(tracker.channels, 3);
    EXPECT_EQ(tracker.defaultSpeed, 4);
    EXPECT_EQ(tracker.defaultBpm, 150);
    EXPECT_EQ(tracker.restartPosition, 1);
    EXPECT_FALSE(tracker.linearFrequencies);
    EXPECT_EQ(tracker.orders, (std::vector<std::uint8_t>{1, 0, 1}));
    ASSERT_EQ(tracker.patterns.size(), 2u);
    EXPECT_EQ(tracker.patterns[1].rows(), 5);
    ASSERT_EQ(tracker.instruments.size(), 1u);
    EXPECT_EQ(tracker.instrument(1)->fadeout, 300);
    EXPECT_EQ(tracker.instrument(2), nullptr);
    EXPECT_EQ(tracker.keptChannels, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(tracker.tempoMode, tracker::TempoMode::classic);
    EXPECT_DOUBLE_EQ(tracker.tickSeconds(4, 150), 2.5 / 150);
}

TEST(TrackerModule, HeaderValuesOutOfRangeAreTakenAsTheTrackersTakeThem) {
    struct Case {
        int speed, bpm, restart, songLengthField;
        int wantSpeed, wantBpm, wantRestart;
        std::size_t wantOrders;
        const char* what;
    };
    const Case cases[] = {
        {0, 0, 0, 1, 6, 125, 0, 1, "speed and BPM 0 are FastTracker 2's 6 and 125"},
        {40, 20, 0, 1, 40, 32, 0, 1, "libopenmpt keeps a speed above 31 and a BPM of at least 32"},
        {6, 1200, 0, 1, 6, 1000, 0, 1, "and a BPM of at most 1000"},
        {6, 125, 3, 2, 6, 125, 0, 2, "a restart past the order list is 0"},
        {6, 125, 0, 0, 6, 125, 0, 1, "a song length of 0 plays one order, pattern 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XmModule module;
        module.tempo = c.speed;
        module.bpm = c.bpm;
        module.orders = {0, 0};
        module.restart = c.restart;
        module.songLengthField = c.songLengthField;
        const TrackerModule tracker = read(module.bytes());
        EXPECT_EQ(tracker.defaultSpeed, c.wantSpeed);
        EXPECT_EQ(tracker.defaultBpm, c.wantBpm);
        EXPECT_EQ(tracker.restartPosition, c.wantRestart);
        EXPECT_EQ(tracker.orders.size(), c.wantOrders);
    }
}

TEST(TrackerModule, DecodesTheCellsInBothFormsAndEveryHeaderLength) {
    XmModule module;
    module.channels = 2;
    XmPattern pattern(3);
    pattern.set(0, 1, XmCell{49, 1, 0x30, 0x0C, 0x20});
    pattern.set(1, 2, XmCell{97, 0, 0, 0, 0, true});
    pattern.set(2, 1, XmCell{0, 0, 0, 0x0F, 0x03});
    pattern.headerLength = 20;  // 11 bytes of filler, skipped
    XmPattern empty(4);
    empty.rowCountField = 0;  // no rows is 64
    empty.noData = true;
    module.patterns = {pattern, empty};
    const TrackerModule tracker = read(module.bytes());
    const tracker::TrackerPattern& first = tracker.patterns.at(0);
    EXPECT_EQ(first.cell(0, 0), (Cell{49, 1, 0x30, 0x0C, 0x20}));
    EXPECT_EQ(first.cell(0, 1), Cell{});
    EXPECT_EQ(first.cell(1, 1), (Cell{97, 0, 0, 0, 0}));
    EXPECT_EQ(first.cell(2, 0), (Cell{0, 0, 0, 0x0F, 0x03}));
    EXPECT_EQ(tracker.patterns.at(1).rows(), 64);
}

TEST(TrackerModule, PackedDataCutShortReadsAsZeroFromWhereItEnds) {
    // The first cell takes six bytes (a flag byte and all five fields); the
    // packed size gives four: the effect and parameter read as 0, and every
    // cell after them is empty.
    XmModule module;
    module.channels = 2;
    XmPattern pattern(2);
    pattern.set(0, 1, XmCell{49, 1, 0x30, 0x0C, 0x20});
    pattern.set(0, 2, XmCell{50, 1, 0, 0, 0});
    pattern.set(1, 1, XmCell{51, 1, 0, 0, 0});
    pattern.packedSizeField = 4;
    module.patterns = {pattern};
    module.instrumentCountField = 0;
    const tracker::TrackerPattern decoded = read(module.bytes()).patterns.at(0);
    EXPECT_EQ(decoded.cell(0, 0), (Cell{49, 1, 0x30, 0, 0}));
    EXPECT_EQ(decoded.cell(0, 1), Cell{});
    EXPECT_EQ(decoded.cell(1, 0), Cell{});
}

TEST(TrackerModule, ReadsCellsThatRunPastTheirSixteenBitSize) {
    // 64 channels of plain five-byte cells: 81920 bytes of cells in the
    // first pattern, whose packed size field holds 81920 - 65536. (Only the
    // converter's benchmark modules are so large; no tracker saves one.)
    XmModule module;
    module.channels = 64;
    XmPattern large(256);
    large.packed = false;
    large.set(255, 64, XmCell{60, 1, 0x20, 0x0A, 0x01});
    XmPattern after(2);
    after.note(1, 3, 50, 2);
    module.patterns = {large, after};
    const TrackerModule tracker = read(module.bytes());
    ASSERT_EQ(tracker.patterns.size(), 2u);
    EXPECT_EQ(tracker.patterns[0].cell(255, 63), (Cell{60, 1, 0x20, 0x0A, 0x01}));
    EXPECT_EQ(tracker.patterns[1].cell(1, 2), (Cell{50, 2, 0, 0, 0}));
}

TEST(TrackerModule, KeepsOnlyTheSongEffectsOfTheChannelsNotKept) {
    XmModule module;
    module.channels = 4;
    XmPattern pattern(2);
    pattern.set(0, 1, XmCell{49, 1, 0x20, 0x0A, 0x01});
    pattern.set(0, 2, XmCell{50, 1, 0x30, 0x0F, 0x05});  // speed: kept as a song effect
    pattern.set(0, 3, XmCell{51, 1, 0x40, 0x0E, 0x92});  // retrigger: not a song effect
    pattern.set(0, 4, XmCell{0, 0, 0, 0x0E, 0x61});      // pattern loop: kept
    pattern.set(1, 2, XmCell{0, 0, 0, 0x0D, 0x00});      // pattern break: kept
    module.patterns = {pattern};
    const TrackerModule tracker = read(module.bytes(), tracker::ReadOptions{{3, 1}});
    EXPECT_EQ(tracker.keptChannels, (std::vector<int>{1, 3}));
    EXPECT_EQ(tracker.keptSlots(), (std::vector<int>{0, -1, 1, -1}));
    const tracker::TrackerPattern& decoded = tracker.patterns.at(0);
    EXPECT_EQ(decoded.cell(0, 1), (Cell{51, 1, 0x40, 0x0E, 0x92}));
    const auto effects = decoded.songEffects(0);
    ASSERT_EQ(effects.size(), 2u);
    EXPECT_EQ(effects[0].channel, 2);
    EXPECT_EQ(effects[0].effect, 0x0F);
    EXPECT_EQ(effects[1].channel, 4);
    EXPECT_EQ(effects[1].parameter, 0x61);
    ASSERT_EQ(decoded.songEffects(1).size(), 1u);
    EXPECT_EQ(decoded.songEffects(1)[0].effect, 0x0D);

    EXPECT_THROW((void)read(module.bytes(), tracker::ReadOptions{{5}}), Failure);
}

TEST(TrackerModule, ReadsTheFirstVersionsLayout) {
    // Version 0x0102: the instruments first, then patterns with 8-byte
    // headers holding the row count less one, then the samples' data.
    XmModule module;
    module.formatVersion = 0x0102;
    module.channels = 2;
    XmPattern pattern(20);
    pattern.set(19, 2, XmCell{60, 1, 0, 0, 0});
    module.patterns = {pattern, XmPattern(256)};
    module.instruments = {squareInstrument(), squareInstrument()};
    const TrackerModule tracker = read(module.bytes());
    EXPECT_EQ(tracker.version, 0x0102);
    ASSERT_EQ(tracker.patterns.size(), 2u);
    EXPECT_EQ(tracker.patterns[0].rows(), 20);
    EXPECT_EQ(tracker.patterns[0].cell(19, 1), (Cell{60, 1, 0, 0, 0}));
    EXPECT_EQ(tracker.patterns[1].rows(), 256);
    ASSERT_EQ(tracker.instruments.size(), 2u);
    EXPECT_TRUE(tracker.instrumentsWhole);
    EXPECT_EQ(tracker.instruments[1].samples.at(0).length, 256u);
}

// OpenMPT's song properties chunk: the magic, then fields of a code, a
// 16-bit length and the data, to the file's last byte.
Bytes openMptChunk(std::uint8_t tempoMode, std::uint8_t rowsPerBeat) {
    return {'S', 'T', 'P', 'M', '.', 'B', 'P', 'R', 4, 0,        rowsPerBeat,
            0,   0,   0,   '.', '.', 'M', 'T', 1,   0, tempoMode};
}

TEST(TrackerModule, TakesOpenMptsTempoModeFromTheChunkAtTheEnd) {
    XmModule module;
    module.instruments = {squareInstrument()};
    module.trailing = openMptChunk(2, 6);
    TrackerModule tracker = read(module.bytes());
    EXPECT_EQ(tracker.tempoMode, tracker::TempoMode::modern);
    EXPECT_EQ(tracker.rowsPerBeat, 6);
    // A row lasts 60 / (BPM × rows per beat), whatever the speed.
    EXPECT_DOUBLE_EQ(5 * tracker.tickSeconds(5, 139), 60.0 / (139 * 6));

    module.trailing = openMptChunk(1, 4);
    EXPECT_DOUBLE_EQ(read(module.bytes()).tickSeconds(6, 100), 1.0 / 100);

    // A chunk whose fields do not end at the last byte is not one.
    module.trailing = openMptChunk(2, 6);
    module.trailing.push_back(0);
    EXPECT_EQ(read(module.bytes()).tempoMode, tracker::TempoMode::classic);
}

TEST(TrackerModule, RefusesWhatNoTrackerWrites) {
    struct Case {
        int code;
        const char* what;
        void (*change)(XmModule&);
    };
    const Case cases[] = {
        {error_code::illegalFunctionCall, "not an XM",
         [](XmModule& m) { m.identification = "Extended Mudule: "; }},
        {error_code::illegalFunctionCall, "no channels",
         [](XmModule& m) { m.channelCountField = 0; }},
        {error_code::illegalFunctionCall, "a pattern header shorter than its fields",
         [](XmModule& m) { m.patterns[0].headerLengthField = 8; }},
        {error_code::illegalFunctionCall, "more than 256 rows",
         [](XmModule& m) { m.patterns[0].rowCountField = 257; }},
        {error_code::inputPastEnd, "a pattern the module does not hold",
         [](XmModule& m) { m.patternCountField = 2; }},
        {error_code::inputPastEnd, "packed data past the end",
         [](XmModule& m) { m.patterns[0].packedSizeField = 9000; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XmModule module;
        module.patterns[0].note(0, 1, 49, 1);
        c.change(module);
        EXPECT_EQ(failureCode(module.bytes()), c.code);
    }
}

TEST(TrackerModule, NeverReadsPastTheEndOfAModuleCutAnywhere) {
    XmModule module;
    module.channels = 3;
    XmPattern pattern(8);
    for (int row = 0; row < 8; ++row)
        pattern.set(row, 1 + row % 3, XmCell{49, 1, 0x40, 0x0A, 0x12});
    module.patterns = {pattern, pattern};
    module.orders = {0, 1};
    module.instruments = {squareInstrument(), squareInstrument()};
    const Bytes whole = module.bytes();
    XmModule withoutInstruments = module;
    withoutInstruments.instruments.clear();
    const std::size_t patternsEnd = withoutInstruments.bytes().size();
    for (std::size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE("cut at " + std::to_string(length));
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        if (length < patternsEnd) {
            EXPECT_EQ(failureCode(cut), error_code::inputPastEnd);
        } else {
            const TrackerModule tracker = read(cut);
            EXPECT_EQ(tracker.patterns.size(), 2u);
            EXPECT_LE(tracker.instruments.size(), 2u);
        }
    }
}

}  // namespace
}  // namespace smpsforge::testing
