/*
 * Converts small songs through convertTracks and compares the track files it leaves in a temporary
 * directory byte by byte. song() puts the row counts into the shared run state, channel() then
 * appends a role and writes that channel's cell stream, and body(), intro() and hasIntro() look at
 * the results by channel number, counted from 1. The calls have to come in that order. A table
 * covers one channel per case; the tests after it cover several channels, failures with the step
 * they stopped at, and a song file that is already there.
 */
#include "tracks/track_converter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <vector>

#include "core/failure.h"
#include "core/temp_names.h"
#include "support/scripted_run.h"
#include "support/temp_dir.h"
#include "track_test_support.h"

namespace smpsforge {
namespace {

using testing::instrumentCell;
using testing::noteCell;
using testing::sameBytes;

// A song of a few channels, each given as its role and the cells that are
// not empty, converted in a fresh current directory.
class TrackConversion : public ::testing::Test {
protected:
    TrackConversion() {
        testing::setDefaultMaps(run.state);
        run.state.outputName = "song.bin";
    }

    // Has to come before channel(), which takes the number of rows in its stream from songRows. A
    // loopRow equal to songRows is allowed and gives a looped part of no rows.
    void song(std::int32_t songRows, std::int32_t loopRow, bool loops) {
        run.state.songRows = songRows;
        run.state.loopRow = loopRow;
        run.state.songLoops = loops;
    }

    // Rows without an entry in cells stay default cells, and at() throws for a row outside the
    // song. The counter goes up before the file name is made, so the first call writes the stream
    // of channel 1.
    void channel(ChannelRole role, const std::map<int, Cell>& cells) {
        std::vector<Cell> rows(static_cast<std::size_t>(run.state.songRows));
        for (const auto& [row, cell] : cells) rows.at(static_cast<std::size_t>(row)) = cell;
        run.state.roleTable.push_back(role);
        ++run.state.channelCount;
        run.files.write(channelStreamFileName(run.state.channelCount), testing::streamOf(rows));
    }

    Bytes body(int channel) const { return run.files.read(trackBodyFileName(channel)); }
    Bytes intro(int channel) const { return run.files.read(trackIntroFileName(channel)); }
    // Asked apart from intro(), because an intro file may exist and be empty, as it does for an
    // unused channel.
    bool hasIntro(int channel) const {
        return std::filesystem::exists(trackIntroFileName(channel));
    }

    // Declaration order counts: the directory object is built before the scripted run and
    // destroyed after it, and run refers into scripted, so it has to follow it.
    testing::InTempDir dir;
    testing::ScriptedRun scripted;
    smpsforge::Run& run = scripted.run();
};

struct ChannelCase {
    const char* name;
    std::int32_t songRows;
    std::int32_t loopRow;
    bool loops;
    ChannelRole role;
    std::map<int, Cell> cells;
    std::optional<Bytes> intro;  // nothing: no intro file
    Bytes body;
};

// An event lasts up to the next note or key-off; the last one in a looping body also covers the
// rows from LoopRow to the body's first note, so in the first case it gets 7 + 5 = 12 rows, 0Ch.
// The word after F6h counts from its own low byte. In the first case F6h is at offset 6 and the
// low byte at 8, so FFFAh, which is -6, leads to offset 2, just past the opening rest that must
// not be played again.
const ChannelCase channelCases[] = {
    {"LoopRow 0, looping, first note at row 5; an instrument-only cell before it is not visited",
     16, 0, true, ChannelRole::fm,
     {{2, instrumentCell(3)}, {5, noteCell(49)}, {9, noteCell(51)}},
     std::nullopt,
     // 0: rest of rows 0..4 | 2: loop start | 4: 7 rows to the end + 5 of the next pass
     {0x80, 0x05, 0xB1, 0x04, 0xB3, 0x0C, 0xF6, 0xFF, 0xFA}},
    {"the same on the noise channel",
     16, 0, true, ChannelRole::noise,
     {{5, noteCell(49)}, {9, noteCell(51)}},
     std::nullopt,
     // 0: noise mode | 2: rest | 4: loop start, D1h for any pitch | 6: length alone
     {0xF3, 0xE7, 0x80, 0x05, 0xD1, 0x04, 0x0C, 0xF6, 0xFF, 0xFB}},
    {"a song that does not loop: the last event reaches the end of the song",
     16, 0, false, ChannelRole::fm,
     {{5, noteCell(49)}, {9, noteCell(51)}},
     std::nullopt,
     {0x80, 0x05, 0xB1, 0x04, 0xB3, 0x07, 0xF2}},
    {"a song that does not loop still gets its intro",
     16, 8, false, ChannelRole::fm,
     {{2, noteCell(49)}, {10, noteCell(51)}},
     Bytes{0x80, 0x02, 0xB1, 0x08},
     {0xB3, 0x06, 0xF2}},
    {"LoopRow 16, first body note at row 20: the intro reaches row 20",
     32, 16, true, ChannelRole::fm,
     {{0, noteCell(49)}, {8, noteCell(51)}, {20, noteCell(53)}, {28, noteCell(55)}},
     Bytes{0xB1, 0x08, 0xB3, 0x0C},
     // the last event lasts 4 rows to the end and 4 for rows 16..19 of the next pass
     {0xB5, 0x08, 0xB7, 0xF6, 0xFF, 0xFB}},
    {"the same on the noise channel: the loop start is offset 2",
     32, 16, true, ChannelRole::noise,
     {{0, noteCell(49)}, {8, noteCell(51)}, {20, noteCell(53)}, {28, noteCell(55)}},
     Bytes{0xF3, 0xE7, 0xD1, 0x08, 0x0C},
     {0xF3, 0xE7, 0xD1, 0x08, 0x08, 0xF6, 0xFF, 0xFB}},
    {"no note before LoopRow: the intro's voice commands follow its rest; an instrument "
     "before the body's first note is not visited",
     32, 16, true, ChannelRole::fm,
     {{3, instrumentCell(2)}, {10, instrumentCell(3)}, {17, instrumentCell(4)}, {20, noteCell(53, 2)}},
     Bytes{0x80, 0x14, 0xEF, 0x01, 0xEF, 0x02},
     {0xEF, 0x01, 0xB5, 0x10, 0xF6, 0xFF, 0xFA}},
    {"a key-off right after a note is a rest up to the next note",
     16, 0, false, ChannelRole::fm,
     {{0, noteCell(49)}, {1, noteCell(97)}, {6, noteCell(49)}},
     std::nullopt,
     {0xB1, 0x01, 0x80, 0x05, 0xB1, 0x0A, 0xF2}},
    {"a melodic PSG channel with voices and the highest note",
     16, 0, false, ChannelRole::psg,
     {{0, noteCell(95, 1)}, {8, noteCell(94, 1)}},
     std::nullopt,
     {0xF5, 0x00, 0xDF, 0x08, 0xDE, 0xF2}},
    {"a DAC note of 86 rows is the note and a rest",
     86, 0, true, ChannelRole::dac,
     {{0, noteCell(40, 1)}},
     std::nullopt,
     {0x81, 0x55, 0x80, 0x01, 0xF6, 0xFF, 0xFA}},
    {"no note at all, looping: a rest over the looped rows and a jump back to it",
     16, 4, true, ChannelRole::fm,
     {{1, instrumentCell(5)}},
     Bytes{0x80, 0x04, 0xEF, 0x04},
     {0x80, 0x0C, 0xF6, 0xFF, 0xFC}},
    {"no note at all on the noise channel, looping",
     16, 4, true, ChannelRole::noise,
     {},
     Bytes{0xF3, 0xE7, 0x80, 0x04},
     {0xF3, 0xE7, 0x80, 0x0C, 0xF6, 0xFF, 0xFC}},
    {"no note at all, looping from row 0: the rest at the loop start is the whole song",
     16, 0, true, ChannelRole::fm,
     {},
     std::nullopt,
     {0x80, 0x10, 0xF6, 0xFF, 0xFC}},
    {"no note at all and a looped part of no rows: the body stops",
     16, 16, true, ChannelRole::fm,
     {},
     Bytes{0x80, 0x10},
     {0xF2}},
    {"notes only before LoopRow: the last one sounds on through the first pass of the loop, "
     "up to SongRows, and the loop rests",
     16, 8, true, ChannelRole::fm,
     {{2, noteCell(49)}},
     Bytes{0x80, 0x02, 0xB1, 0x0E},
     {0x80, 0x08, 0xF6, 0xFF, 0xFC}},
    {"the same on the noise channel",
     16, 8, true, ChannelRole::noise,
     {{0, noteCell(49)}, {5, noteCell(51)}},
     Bytes{0xF3, 0xE7, 0xD1, 0x05, 0x0B},
     {0xF3, 0xE7, 0x80, 0x08, 0xF6, 0xFF, 0xFC}},
    {"notes only before LoopRow, the last event a key-off: silent from there to LoopRow",
     16, 8, true, ChannelRole::fm,
     {{2, noteCell(49)}, {5, noteCell(97)}},
     Bytes{0x80, 0x02, 0xB1, 0x03, 0x80},
     {0x80, 0x08, 0xF6, 0xFF, 0xFC}},
    {"a drum before an empty looped part keeps its length: a sample plays out anyway",
     200, 100, true, ChannelRole::dac,
     {{90, noteCell(40, 1)}},
     Bytes{0x80, 0x55, 0x05, 0x81, 0x0A},
     {0x80, 0x55, 0x0F, 0xF6, 0xFF, 0xFB}},
    {"no note at all, not looping, LoopRow 0",
     16, 0, false, ChannelRole::fm,
     {},
     std::nullopt,
     {0x80, 0x10, 0xF2}},
    {"a body that ends panned turns back to centre before the jump, as the loop start assumes",
     16, 0, true, ChannelRole::fm,
     {{0, noteCell(49)}, {8, testing::pannedCell(49, 0x10)}},
     std::nullopt,
     // 0: note | 2: left, the note again for 8 rows | 5: centre | 7: jump to 0
     {0xB1, 0x08, 0xE0, 0x80, 0x08, 0xE0, 0xC0, 0xF6, 0xFF, 0xF7}},
    {"an intro that ends panned turns back to centre for the body",
     16, 8, true, ChannelRole::fm,
     {{0, testing::pannedCell(49, 0x80)}, {8, noteCell(51)}},
     Bytes{0xE0, 0x40, 0xB1, 0x08, 0xE0, 0xC0},
     {0xB3, 0x08, 0xF6, 0xFF, 0xFC}},
    {"a song that does not loop ends panned as it is",
     16, 0, false, ChannelRole::fm,
     {{0, testing::pannedCell(49, 0x10)}},
     std::nullopt,
     {0xE0, 0x80, 0xB1, 0x10, 0xF2}},
    {"no note at all, not looping, LoopRow 4: the intro rests the whole song",
     16, 4, false, ChannelRole::noise,
     {},
     Bytes{0xF3, 0xE7, 0x80, 0x10},
     {0xF3, 0xE7, 0xF2}},
};

class ChannelTracks : public TrackConversion, public ::testing::WithParamInterface<ChannelCase> {};

// Two cases differ in how long the last note before a looped part without notes lasts. On FM a
// note at row 2 with LoopRow 8 and 16 rows gets 14 rows (0Eh), up to SongRows. On the DAC a note
// at row 90 with LoopRow 100 gets 10 rows (0Ah), up to LoopRow, although the song has 200.
TEST_P(ChannelTracks, WritesTheIntroAndBodyOfTheChannel) {
    const ChannelCase& c = GetParam();
    SCOPED_TRACE(c.name);
    song(c.songRows, c.loopRow, c.loops);
    channel(c.role, c.cells);
    convertTracks(run);
    EXPECT_TRUE(sameBytes(body(1), c.body)) << "body";
    // Ends the test on a mismatch, since the comparison below would otherwise read an intro that
    // is not there.
    ASSERT_EQ(hasIntro(1), c.intro.has_value());
    if (c.intro) {
        EXPECT_TRUE(sameBytes(intro(1), *c.intro)) << "intro";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ChannelTracks, ::testing::ValuesIn(channelCases),
                         [](const ::testing::TestParamInfo<ChannelCase>& info) {
                             // Test names may hold only letters, digits and underscores, which the
                             // sentences in name do not keep to, so the index is used and
                             // SCOPED_TRACE supplies the sentence.
                             return "case" + std::to_string(info.index);
                         });

// The notes of the unused channel leave no bytes, yet both its files are there and channel 2 keeps
// its number. In channel 2 the intro note reaches the body's first note at row 9 (09h), and that
// note lasts 7 rows to the end plus row 8 of the next pass, 08h.
TEST_F(TrackConversion, GivesAnUnusedChannelEmptyFiles) {
    song(16, 8, true);
    channel(ChannelRole::unused, {{0, noteCell(49)}, {9, noteCell(51)}});
    channel(ChannelRole::fm, {{0, noteCell(49)}, {9, noteCell(51)}});
    convertTracks(run);
    ASSERT_TRUE(hasIntro(1));
    EXPECT_TRUE(body(1).empty());
    EXPECT_TRUE(intro(1).empty());
    EXPECT_TRUE(sameBytes(intro(2), {0xB1, 0x09}));
    EXPECT_TRUE(sameBytes(body(2), {0xB3, 0x08, 0xF6, 0xFF, 0xFC}));
}

// With LoopRow 0 no rows come before the loop, so neither role gets an intro file; the unused
// channel still gets its body file.
TEST_F(TrackConversion, WritesNoIntroWhenLoopRowIs0) {
    song(16, 0, true);
    channel(ChannelRole::unused, {});
    channel(ChannelRole::fm, {{3, noteCell(49)}});
    convertTracks(run);
    EXPECT_TRUE(std::filesystem::exists(trackBodyFileName(1)));
    EXPECT_FALSE(hasIntro(1));
    EXPECT_FALSE(hasIntro(2));
}

// location is the step the run stood at when it failed, which tells the two halves apart: 1720 for
// a note in the body, 1730 for one in the intro.
struct NoteFailureCase {
    ChannelRole role;
    std::uint8_t note;
    int row;                // 0: in the intro, 8: in the body
    std::uint16_t location;
};

TEST_F(TrackConversion, StopsWithCode5OnNotesThatHaveNoByteForm) {
    const NoteFailureCase cases[] = {
        {ChannelRole::fm, 96, 8, 1720},  {ChannelRole::fm, 98, 8, 1720},
        {ChannelRole::psg, 96, 8, 1720}, {ChannelRole::psg, 98, 0, 1730},
        {ChannelRole::fm, 96, 0, 1730},  {ChannelRole::dac, 40, 8, 1720},  // no instrument
    };
    for (const NoteFailureCase& c : cases) {
        ConversionState& state = run.state;
        // The same run serves every case, so the channel of the previous one is taken out;
        // channel() then writes the stream of channel 1 again.
        state.roleTable.clear();
        state.channelCount = 0;
        song(16, 4, true);
        channel(c.role, {{c.row, noteCell(c.note)}});
        try {
            convertTracks(run);
            ADD_FAILURE() << "note " << int{c.note} << " was written";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.code(), error_code::illegalFunctionCall) << int{c.note};
            EXPECT_EQ(state.step.location(), c.location) << int{c.note};
        }
    }
}

TEST_F(TrackConversion, RefusesADacNoteOf128RowsAndLeavesTheSongFile) {
    std::ofstream("song.bin") << "an earlier song";
    // Without a loop the note at row 0 lasts to the end of the song, 128 rows, one more than a
    // sample may have.
    song(128, 0, false);
    channel(ChannelRole::dac, {{0, noteCell(40, 1)}});
    try {
        convertTracks(run);
        ADD_FAILURE() << "the note was written";
    } catch (const Refusal& refusal) {
        EXPECT_EQ(refusal.message(), "There is a note longer than 127 on the DAC channel.");
    }
    EXPECT_TRUE(std::filesystem::exists("song.bin"));
}

TEST_F(TrackConversion, FailsWhenAStreamIsShorterThanTheSong) {
    song(16, 0, true);
    channel(ChannelRole::fm, {{0, noteCell(49)}});
    Bytes shortStream = run.files.read(channelStreamFileName(1));
    // A row takes 5 bytes, so 16 rows need 80; with 79 the last row lacks its final byte, and the
    // failure comes at step 1710 instead of one of the encoding steps.
    shortStream.resize(5 * 16 - 1);
    run.files.write(channelStreamFileName(1), shortStream);
    try {
        convertTracks(run);
        ADD_FAILURE() << "the short stream was read";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code(), error_code::inputPastEnd);
        EXPECT_EQ(run.state.step.location(), 1710);
    }
}

// The song file stage replaces it once the new song is whole.
TEST_F(TrackConversion, LeavesAnEarlierSongFileAsItIs) {
    // Each stream is a temporary that closes at the end of its statement, so the text is on disk
    // before the conversion starts. The second file must survive although its extension suggests a
    // temporary one.
    std::ofstream("song.bin") << "an earlier song";
    std::ofstream("notes.tmp") << "somebody else's";
    song(4, 0, true);
    channel(ChannelRole::fm, {{0, noteCell(49)}});
    convertTracks(run);
    std::ifstream earlier("song.bin");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(earlier), {}), "an earlier song");
    EXPECT_TRUE(std::filesystem::exists("notes.tmp"));
    EXPECT_EQ(scripted.screen(), "");
}

// The single note fills the 4 rows and is itself the loop start: F6h is at offset 2, its low byte
// at 4, and FFFCh (-4) leads to 0.
TEST_F(TrackConversion, GoesOnWhenThereIsNoSongFileToRemove) {
    song(4, 0, true);
    channel(ChannelRole::fm, {{0, noteCell(49)}});
    convertTracks(run);
    EXPECT_EQ(scripted.screen(), "");
    EXPECT_TRUE(sameBytes(body(1), {0xB1, 0x04, 0xF6, 0xFF, 0xFC}));
}

// A directory under the output name could not be opened for writing as a file, so the conversion
// has to get by without it and print nothing.
TEST_F(TrackConversion, IgnoresASongFileThatCannotBeRemoved) {
    std::filesystem::create_directory("song.bin");
    song(4, 0, true);
    channel(ChannelRole::fm, {{0, noteCell(49)}});
    convertTracks(run);
    EXPECT_TRUE(std::filesystem::is_directory("song.bin"));
    EXPECT_EQ(scripted.screen(), "");
}

}  // namespace
}  // namespace smpsforge
