/*
 * Holds the track encoder to exact bytes, one command at a time. An encoder keeps running state:
 * the last note value and length, which let noteEvent leave bytes out, and the last panning and
 * voice, which let panCommand and voiceCommand write nothing while these stay the same. reset()
 * forgets them at the start of a track. Tables that depend on this state build a new encoder per
 * case, so the order of events inside a case matters and the order of cases does not. Input
 * without a byte form ends in a Failure with a code, and a DAC note that is too long in a Refusal.
 */
#include "tracks/track_encoder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/failure.h"
#include "support/failure_code.h"
#include "track_test_support.h"

namespace smpsforge {
namespace {

using testing::failureCode;
using testing::joined;
using testing::noteCell;
using testing::pannedCell;
using testing::repeated;
using testing::sameBytes;

ConversionState defaultState() {
    ConversionState state;
    testing::setDefaultMaps(state);
    return state;
}

struct Event {
    std::uint8_t value;
    std::int32_t length;
};

struct EventCase {
    const char* name;
    ChannelRole role;
    std::vector<Event> events;
    Bytes expected;
};

// Feeds the events to one encoder in turn, so what an event leaves out depends on the one before
// it. The caller decides whether the encoder is reset first.
Bytes encodeEvents(TrackEncoder& encoder, const EventCase& c) {
    Bytes bytes;
    for (const Event& event : c.events) {
        const Bytes more = encoder.noteEvent(event.value, event.length, c.role);
        bytes.insert(bytes.end(), more.begin(), more.end());
    }
    return bytes;
}

TEST(NoteEvent, WritesEachEventInItsShortestSafeForm) {
    constexpr auto fm = ChannelRole::fm;
    constexpr auto dac = ChannelRole::dac;
    // The note byte is left out when the value repeats, the length byte when only the length
    // repeats: B1h and then B3h for 4 rows each give B1 04 B3. When both repeat the length stays,
    // or nothing would be written. After a length alone or a long note the next length is written
    // again. Lengths above 85 are cut: 200 is 85 + 85 + 30, so B1 55 E7 55 E7 1E, where E7h keeps
    // a piece from striking the note anew; a rest needs no E7h.
    const EventCase cases[] = {
        {"the same note three times", fm, {{0xB1, 4}, {0xB1, 4}, {0xB1, 4}}, {0xB1, 0x04, 0x04, 0x04}},
        {"three notes of one length", fm, {{0xB1, 4}, {0xB3, 4}, {0xB5, 4}}, {0xB1, 0x04, 0xB3, 0xB5}},
        {"a length alone is not relied on afterwards", fm, {{0xB1, 4}, {0xB1, 6}, {0xB3, 6}},
         {0xB1, 0x04, 0x06, 0xB3, 0x06}},
        {"a key-off after a note is a rest", fm, {{0xB1, 4}, {0x80, 6}}, {0xB1, 0x04, 0x80, 0x06}},
        {"a rest of the held length", fm, {{0xB1, 4}, {0x80, 4}}, {0xB1, 0x04, 0x80}},
        {"85 rows fit one length byte", fm, {{0xB1, 85}}, {0xB1, 0x55}},
        {"86 rows", fm, {{0xB1, 86}}, {0xB1, 0x55, 0xE7, 0x01}},
        {"170 rows", fm, {{0xB1, 170}}, {0xB1, 0x55, 0xE7, 0x55}},
        {"171 rows", fm, {{0xB1, 171}}, {0xB1, 0x55, 0xE7, 0x55, 0xE7, 0x01}},
        {"200 rows", fm, {{0xB1, 200}}, {0xB1, 0x55, 0xE7, 0x55, 0xE7, 0x1E}},
        {"a rest of 300 rows needs no holds", fm, {{0x80, 300}}, {0x80, 0x55, 0x55, 0x55, 0x2D}},
        {"after a long note the same note writes its length alone", fm, {{0xB1, 200}, {0xB1, 4}},
         {0xB1, 0x55, 0xE7, 0x55, 0xE7, 0x1E, 0x04}},
        {"after a long note its length is not relied on", fm, {{0xB1, 86}, {0xB3, 85}},
         {0xB1, 0x55, 0xE7, 0x01, 0xB3, 0x55}},
        {"the long form is never shortened", fm, {{0xB1, 4}, {0xB1, 86}},
         {0xB1, 0x04, 0xB1, 0x55, 0xE7, 0x01}},
        {"a long noise note", ChannelRole::noise, {{0xD1, 100}}, {0xD1, 0x55, 0xE7, 0x0F}},
        {"a DAC note of 85 rows", dac, {{0x81, 85}}, {0x81, 0x55}},
        {"a DAC note of 86 rows is the note and a rest", dac, {{0x81, 86}}, {0x81, 0x55, 0x80, 0x01}},
        {"a DAC note of 127 rows", dac, {{0x81, 127}}, {0x81, 0x55, 0x80, 0x2A}},
        {"the split DAC note is shortened by the state", dac, {{0x81, 42}, {0x81, 127}},
         {0x81, 0x2A, 0x55, 0x80, 0x2A}},
        {"a DAC rest may be of any length", dac, {{0x80, 300}}, {0x80, 0x55, 0x55, 0x55, 0x2D}},
    };
    // In the split DAC case 127 rows are 85 of the sample and a rest of 42. The sample byte 81h
    // equals that of the event before and drops out, so the second event starts with 55h and goes
    // on with 80 2A.
    for (const EventCase& c : cases) {
        ConversionState state = defaultState();
        TrackEncoder encoder(state);
        encoder.reset();
        EXPECT_TRUE(sameBytes(encodeEvents(encoder, c), c.expected)) << c.name;
    }
}

// 32768 is one past what a signed 16-bit count holds, so a narrower type in the split would show
// here. The first of the note's 470 full pieces carries the note byte, which leaves 469 with E7h
// in front and then the last 50 rows, 32h.
TEST(NoteEvent, EncodesLengthsOf32768RowsAndMoreExactly) {
    ConversionState state = defaultState();
    TrackEncoder encoder(state);
    // 32768 = 385 x 85 + 43; 40000 = 470 x 85 + 50.
    EXPECT_TRUE(sameBytes(encoder.noteEvent(0x80, 32768, ChannelRole::fm),
                          joined({{0x80}, repeated({0x55}, 385), {0x2B}})));
    EXPECT_TRUE(sameBytes(encoder.noteEvent(0xB1, 40000, ChannelRole::fm),
                          joined({{0xB1, 0x55}, repeated({0xE7, 0x55}, 469), {0xE7, 0x32}})));
}

TEST(NoteEvent, RefusesADacNoteOf128RowsOrMore) {
    // 128 is the first length refused; 40000 would turn negative in 16 bits and must not slip
    // under the limit that way.
    for (const std::int32_t length : {128, 40000}) {
        ConversionState state = defaultState();
        TrackEncoder encoder(state);
        try {
            encoder.noteEvent(0x81, length, ChannelRole::dac);
            ADD_FAILURE() << "a DAC note of " << length << " rows was written";
        } catch (const Refusal& refusal) {
            EXPECT_EQ(refusal.message(), "There is a note longer than 127 on the DAC channel.");
        }
    }
}

// The rules asked on their own, as a report asks them, and the encoder held
// to them: a note byte is the note + 80h and from E0h up the driver reads a
// command; a sample cannot be held past 127 rows, a rest can.
TEST(EncoderRules, SayInAdvanceWhatTheEncoderTakes) {
    // 95 becomes DFh, the last byte below the commands, while 96 would become E0h. From 128 on the
    // sum no longer fits a byte.
    const std::pair<std::uint8_t, bool> notes[] = {
        {0, false}, {1, true}, {49, true}, {95, true}, {96, false}, {98, false}, {255, false}};
    for (const auto& [note, hasByte] : notes) {
        EXPECT_EQ(hasMelodicNoteByte(note), hasByte) << "note " << int{note};
    }
    struct DacCase {
        std::uint8_t value;
        std::int32_t length;
        bool fits;
    };
    const DacCase events[] = {
        {0x81, 1, true},      {0x81, 85, true},    {0x81, 127, true},  {0x81, 128, false},
        {0x8B, 40000, false}, {0x80, 128, true},   {0x80, 40000, true},
    };
    for (const DacCase& event : events) {
        EXPECT_EQ(fitsDacLength(event.value, event.length), event.fits)
            << std::hex << int{event.value} << std::dec << " for " << event.length << " rows";
    }

    const ConversionState state = defaultState();
    for (int note = 1; note < 256; ++note) {
        // The key-off becomes the rest byte 80h instead of note + 80h, so the rule for melodic
        // notes is not compared for it.
        if (note == keyOffNote) continue;
        const TrackEncoder encoder(state);
        const Cell cell = noteCell(static_cast<std::uint8_t>(note));
        const bool encoded = failureCode([&] { (void)encoder.noteValue(ChannelRole::fm, cell); }) == 0;
        EXPECT_EQ(encoded, hasMelodicNoteByte(static_cast<std::uint8_t>(note))) << "note " << note;
    }
    // The lengths lie on both sides of 85, where an event is split, and of 127, where a sample is
    // refused; the encoder must throw exactly where fitsDacLength says no. A new encoder for each
    // pair keeps an earlier event or refusal from playing a part.
    for (const std::int32_t length : {1, 86, 127, 128, 170, 1000}) {
        for (const std::uint8_t value : {std::uint8_t{0x80}, std::uint8_t{0x81}}) {
            TrackEncoder encoder(state);
            bool refused = false;
            try {
                (void)encoder.noteEvent(value, length, ChannelRole::dac);
            } catch (const Refusal& refusal) {
                refused = true;
                EXPECT_EQ(refusal.message(), longDacNoteRefusal);
            }
            EXPECT_EQ(refused, !fitsDacLength(value, length)) << int{value} << ", " << length;
        }
    }
}

TEST(NoteEvent, AnEventOfNoRowsHasNoByteForm) {
    ConversionState state = defaultState();
    TrackEncoder encoder(state);
    EXPECT_EQ(failureCode([&] { encoder.noteEvent(0xB1, 0, ChannelRole::fm); }),
              error_code::illegalFunctionCall);
}

TEST(LeadingRest, WritesPiecesOfTheLongestLength) {
    const std::pair<std::int32_t, Bytes> cases[] = {
        {5, {0x80, 0x05}},
        {85, {0x80, 0x55}},
        {86, {0x80, 0x55, 0x01}},
        {128, {0x80, 0x55, 0x2B}},
        {170, {0x80, 0x55, 0x55}},
        {32768, joined({{0x80}, repeated({0x55}, 385), {0x2B}})},
    };
    // One encoder serves all the cases without a reset, since each rest starts with its own 80h
    // whatever came before. A multiple of 85 gets no extra piece of length 0: 170 is 55 55, while
    // 86 is 55 01.
    ConversionState state = defaultState();
    TrackEncoder encoder(state);
    for (const auto& [rows, expected] : cases) {
        EXPECT_TRUE(sameBytes(encoder.leadingRest(rows), expected)) << rows << " rows";
    }
}

TEST(LeadingRest, LeavesTheRunningStateAlone) {
    ConversionState state = defaultState();
    TrackEncoder encoder(state);
    encoder.reset();
    // If this rest were remembered, the event below would shrink to 04h. That byte alone would be
    // wrong at a loop start behind the rest, where the jump arrives after some other event.
    encoder.leadingRest(4);
    // Neither the rest nor its length is relied on by the next event.
    EXPECT_TRUE(sameBytes(encoder.noteEvent(0x80, 4, ChannelRole::fm), {0x80, 0x04}));
}

struct CellBytes {
    Cell cell;
    Bytes expected;
};

struct PanCase {
    const char* name;
    std::vector<CellBytes> cells;
};

TEST(PanCommand, MovesThePanningOnlyWhenItChanges) {
    // The parameter of the effect picks a side: below 80h is left, from 80h up is right, and the
    // first case tries both ends of each range. Centre comes from a note without the effect, not
    // from a parameter.
    const Bytes left{0xE0, 0x80}, right{0xE0, 0x40}, centre{0xE0, 0xC0};
    // A key-off without the effect writes nothing and leaves the panning at left; the plain note
    // after it brings back centre. The cell with 9 in the effect's place has a parameter that
    // would mean left, so it shows that the effect number is looked at.
    const PanCase cases[] = {
        {"left, right and back to centre",
         {{pannedCell(49, 0x7F), left},
          {pannedCell(51, 0x00), {}},
          {pannedCell(49, 0x80), right},
          {pannedCell(49, 0xFF), {}},
          {noteCell(49), centre},
          {noteCell(51), {}}}},
        {"the effect without a note is ignored",
         {{pannedCell(0, 0x7F), {}}, {noteCell(49), {}}, {pannedCell(0, 0x80), {}}, {noteCell(49), {}}}},
        {"a key-off takes the effect but keeps the panning without it",
         {{pannedCell(97, 0x10), left}, {noteCell(97), {}}, {noteCell(49), centre},
          {pannedCell(97, 0xC0), right}}},
        {"a channel that never uses the effect", {{noteCell(49), {}}, {noteCell(97), {}}, {noteCell(60), {}}}},
        {"another effect is not panning", {{Cell{49, 0, 0, 9, 0x10}, {}}}},
    };
    for (const PanCase& c : cases) {
        ConversionState state = defaultState();
        TrackEncoder encoder(state);
        encoder.reset();
        for (std::size_t at = 0; at < c.cells.size(); ++at) {
            EXPECT_TRUE(sameBytes(encoder.panCommand(c.cells[at].cell), c.cells[at].expected))
                << c.name << ", cell " << at;
        }
    }
}

TEST(PanCommand, StartsFromCentreAfterAReset) {
    ConversionState state = defaultState();
    TrackEncoder encoder(state);
    // This leaves the encoder at left. After the reset a plain note needs no command, as centre is
    // assumed again, and the same left has to be written a second time.
    encoder.panCommand(pannedCell(49, 0x7F));
    encoder.reset();
    EXPECT_TRUE(sameBytes(encoder.panCommand(noteCell(49)), {}));
    EXPECT_TRUE(sameBytes(encoder.panCommand(pannedCell(49, 0x7F)), {0xE0, 0x80}));
}

struct InstrumentBytes {
    std::uint8_t instrument;
    Bytes expected;
};

struct VoiceCase {
    const char* name;
    ChannelRole role;
    std::vector<InstrumentBytes> instruments;
};

TEST(VoiceCommand, SetsTheVoiceOfTheRolesMapWhenItChanges) {
    // Instrument 0 writes nothing and leaves the voice as it was: after instrument 3 has set voice
    // 5, instrument 0 gives no bytes and instrument 2 has to write voice 3 again. At the start no
    // voice is known, so voice 0 on the PSG is written too.
    const VoiceCase cases[] = {
        {"FM voices; instruments 1 and 2 share voice 3",
         ChannelRole::fm,
         {{0, {}}, {1, {0xEF, 0x03}}, {1, {}}, {2, {}}, {3, {0xEF, 0x05}}, {0, {}}, {2, {0xEF, 0x03}}}},
        {"melodic PSG voices; the first writes even voice 0",
         ChannelRole::psg,
         {{1, {0xF5, 0x00}}, {3, {}}, {2, {0xF5, 0x07}}}},
        {"noise: the hi-hat map", ChannelRole::noise, {{1, {0xF5, 0x02}}, {3, {0xF5, 0x01}}, {4, {0xF5, 0x02}}}},
        {"the DAC channel has no voice command", ChannelRole::dac, {{1, {}}, {2, {}}}},
    };
    for (const VoiceCase& c : cases) {
        ConversionState state = defaultState();
        // Entries not set here keep the defaults, which give voice 0 to PSG instruments 1 and 3
        // and voice 2 to noise instruments 1 and 4. The melodic PSG and the noise channel share
        // the command F5h but read different maps.
        state.instrumentVoiceMap.set(1, 3);
        state.instrumentVoiceMap.set(2, 3);
        state.instrumentVoiceMap.set(3, 5);
        state.psgVoiceMap.set(2, 7);
        state.hiHatMap.set(3, 1);
        TrackEncoder encoder(state);
        encoder.reset();
        for (std::size_t at = 0; at < c.instruments.size(); ++at) {
            EXPECT_TRUE(sameBytes(encoder.voiceCommand(c.role, c.instruments[at].instrument),
                                  c.instruments[at].expected))
                << c.name << ", instrument " << at;
        }
    }
}

TEST(VoiceCommand, WritesTheFirstVoiceOfEachTrackAgain) {
    ConversionState state = defaultState();
    TrackEncoder encoder(state);
    EXPECT_TRUE(sameBytes(encoder.voiceCommand(ChannelRole::fm, 5), {0xEF, 0x04}));
    // Without this the second call would find voice 4 already set and write nothing, and the next
    // track would begin without a voice command.
    encoder.reset();
    EXPECT_TRUE(sameBytes(encoder.voiceCommand(ChannelRole::fm, 5), {0xEF, 0x04}));
}

struct NoteValueCase {
    ChannelRole role;
    std::optional<DacLayout> dacLayout;
    Cell cell;
    std::optional<std::uint8_t> value;  // nothing: no byte form, code 5
};

TEST(NoteValue, GivesEachRoleItsNoteByte) {
    constexpr auto fm = ChannelRole::fm;
    constexpr auto psg = ChannelRole::psg;
    constexpr auto noise = ChannelRole::noise;
    constexpr auto dac = ChannelRole::dac;
    const std::nullopt_t none = std::nullopt;
    constexpr auto byInstrument = DacLayout::byInstrument;
    constexpr auto byNote = DacLayout::byNote;
    // The noise channel gives D1h for notes 1 and 96 alike, since pitch plays no part there, and
    // note 97 is a rest in the roles that try it. By instrument, DAC note 40 fails when the
    // instrument is 0; by note, the instrument is passed over and note 10 gives 88h.
    const NoteValueCase cases[] = {
        {fm, none, noteCell(1), 0x81},
        {fm, none, noteCell(49), 0xB1},
        {fm, none, noteCell(95), 0xDF},
        {fm, none, noteCell(96), none},  // E0h is the pan command
        {fm, none, noteCell(97), 0x80},
        {fm, none, noteCell(98), none},
        {fm, none, noteCell(127), none},
        {fm, none, noteCell(128), none},
        {fm, none, noteCell(255), none},
        {psg, none, noteCell(95, 3), 0xDF},
        {psg, none, noteCell(96), none},
        {psg, none, noteCell(97), 0x80},
        {psg, none, noteCell(98), none},
        {noise, none, noteCell(1), 0xD1},
        {noise, none, noteCell(96, 2), 0xD1},
        {noise, none, noteCell(97), 0x80},
        {dac, byInstrument, noteCell(40, 2), 0x85},
        {dac, byInstrument, noteCell(40, 1), 0x81},
        {dac, byInstrument, noteCell(40, 0), none},
        {dac, byInstrument, noteCell(97, 0), 0x80},
        {dac, byNote, noteCell(10, 2), 0x88},
        {dac, byNote, noteCell(96), 0x90},
        {dac, byNote, noteCell(97), 0x80},
        {dac, byNote, noteCell(98), none},
        {dac, byNote, noteCell(200), none},
    };
    for (const NoteValueCase& c : cases) {
        ConversionState state = defaultState();
        state.dacLayout = c.dacLayout;
        // An empty layout is not equal to byNote, so the FM, PSG and noise cases go through the
        // other branch. Notes 10 and 96 get bytes of their own, the latter to reach the end of the
        // map; 98 and 200 lie beyond it.
        if (state.dacLayout == DacLayout::byNote) {
            state.dacSampleMap = ByteMap::filled(96, 0x81);
            state.dacSampleMap.set(10, 0x88);
            state.dacSampleMap.set(96, 0x90);
        } else {
            state.dacSampleMap.set(2, 0x85);
        }
        const TrackEncoder encoder(state);
        const std::string name = "role " + std::to_string(static_cast<int>(c.role)) + ", note " +
                                 std::to_string(c.cell.note);
        if (c.value) {
            EXPECT_EQ(encoder.noteValue(c.role, c.cell), *c.value) << name;
        } else {
            EXPECT_EQ(failureCode([&] { encoder.noteValue(c.role, c.cell); }),
                      error_code::illegalFunctionCall)
                << name;
        }
    }
}

struct JumpCase {
    std::int64_t loopStart;
    std::int64_t jumpAt;
    Bytes expected;  // empty: no byte form, code 5
};

TEST(JumpCommand, WritesTheDistanceBackToTheLoopStart) {
    // The word is loopStart - jumpAt - 2, high byte first, because it counts from its own low
    // byte: from 100 back to 2 it is -100, FF9Ch. A looped part of 65534 bytes gives -65536, which
    // is 0000h in 16 bits. One byte more would wrap to FFFFh, a tiny step back, so it has to fail.
    const JumpCase cases[] = {
        {2, 100, {0xF6, 0xFF, 0x9C}},
        {0, 4, {0xF6, 0xFF, 0xFA}},
        {7, 7, {0xF6, 0xFF, 0xFE}},
        {0, 65534, {0xF6, 0x00, 0x00}},
        {0, 65535, {}},  // a looped part of more than 65534 bytes
        {3, 70000, {}},
    };
    ConversionState state = defaultState();
    const TrackEncoder encoder(state);
    for (const JumpCase& c : cases) {
        if (c.expected.empty()) {
            EXPECT_EQ(failureCode([&] { encoder.jumpCommand(c.loopStart, c.jumpAt); }),
                      error_code::illegalFunctionCall)
                << c.loopStart << " from " << c.jumpAt;
        } else {
            EXPECT_TRUE(sameBytes(encoder.jumpCommand(c.loopStart, c.jumpAt), c.expected))
                << c.loopStart << " from " << c.jumpAt;
        }
    }
}

TEST(StartAndStop, OnlyTheNoiseChannelStartsWithNoiseMode) {
    ConversionState state = defaultState();
    const TrackEncoder encoder(state);
    EXPECT_TRUE(sameBytes(encoder.startCommands(ChannelRole::noise), {0xF3, 0xE7}));
    for (const ChannelRole role : {ChannelRole::fm, ChannelRole::psg, ChannelRole::dac}) {
        EXPECT_TRUE(sameBytes(encoder.startCommands(role), {})) << static_cast<int>(role);
    }
    EXPECT_TRUE(sameBytes(encoder.stopCommand(), {0xF2}));
}

}  // namespace
}  // namespace smpsforge

namespace smpsforge {
namespace {

// A song of tempo divider 1, whose lengths are driver ticks: the longest
// length byte is 7Fh, and a DAC note of any length is the sample and rests.
EncoderOptions tickLengths() {
    EncoderOptions options;
    options.longestLength = longestLengthFor(1);
    options.refusesLongDacNotes = false;
    return options;
}

TEST(EncoderOptions, TakeTheLongestLengthOfTheDividerAndLongDacNotes) {
    const ConversionState state = defaultState();
    // The split works as before with 127 in place of 85: 200 is 127 + 73, so 7F E7 49. The DAC
    // note of 300 plays 127 ticks of the sample and rests for 173, which is 127 + 46, so one 80h
    // serves two lengths.
    const EventCase cases[] = {
        {"127 ticks fit one length byte", ChannelRole::fm, {{0xB1, 127}}, {0xB1, 0x7F}},
        {"200 ticks", ChannelRole::fm, {{0xB1, 200}}, {0xB1, 0x7F, 0xE7, 0x49}},
        {"a rest of 300 ticks", ChannelRole::fm, {{0x80, 300}}, {0x80, 0x7F, 0x7F, 0x2E}},
        {"a DAC note of 300 ticks is the sample and rests", ChannelRole::dac, {{0x81, 300}},
         {0x81, 0x7F, 0x80, 0x7F, 0x2E}},
        // 40000 = 127 + 313 x 127 + 122.
        {"a DAC note of 40000 ticks", ChannelRole::dac, {{0x82, 40000}},
         joined({{0x82, 0x7F, 0x80}, repeated({0x7F}, 313), {0x7A}})},
    };
    for (const EventCase& c : cases) {
        TrackEncoder encoder(state, tickLengths());
        EXPECT_TRUE(sameBytes(encodeEvents(encoder, c), c.expected)) << c.name;
    }
    const TrackEncoder encoder(state, tickLengths());
    EXPECT_TRUE(sameBytes(encoder.leadingRest(254), {0x80, 0x7F, 0x7F}));
}

// A held length goes on with whatever the track sounds, in pieces each after
// E7h; a note afterwards writes its value and its length again.
TEST(HeldLength, GoesOnWithoutAnAttackInPiecesOfTheLongestLength) {
    const ConversionState state = defaultState();
    TrackEncoder encoder(state, tickLengths());
    EXPECT_TRUE(sameBytes(encoder.noteEvent(0xB1, 4, ChannelRole::fm), {0xB1, 0x04}));
    // The length equals the note's, yet it is written again after E7h. In the next call 300 is 127
    // + 127 + 46.
    EXPECT_TRUE(sameBytes(encoder.heldLength(4), {0xE7, 0x04}));
    EXPECT_TRUE(sameBytes(encoder.heldLength(300), {0xE7, 0x7F, 0xE7, 0x7F, 0xE7, 0x2E}));
    EXPECT_TRUE(sameBytes(encoder.noteEvent(0xB1, 4, ChannelRole::fm), {0xB1, 0x04}));
    EXPECT_EQ(failureCode([&] { (void)encoder.heldLength(0); }), error_code::illegalFunctionCall);
}

// The change goes out in two's complement: -2 is FEh and -128 is 80h, the lowest that fits. 128
// would also turn into 80h, a change the other way, so it fails. A change of 0 and a change on the
// DAC channel give no bytes instead of an error.
TEST(VolumeChange, IsE6OnFmAndEcOnThePsgAsASignedByte) {
    const ConversionState state = defaultState();
    const TrackEncoder encoder(state);
    EXPECT_TRUE(sameBytes(encoder.volumeChange(ChannelRole::fm, 3), {0xE6, 0x03}));
    EXPECT_TRUE(sameBytes(encoder.volumeChange(ChannelRole::fm, -128), {0xE6, 0x80}));
    EXPECT_TRUE(sameBytes(encoder.volumeChange(ChannelRole::psg, -2), {0xEC, 0xFE}));
    EXPECT_TRUE(sameBytes(encoder.volumeChange(ChannelRole::noise, 127), {0xEC, 0x7F}));
    EXPECT_TRUE(encoder.volumeChange(ChannelRole::fm, 0).empty());
    EXPECT_TRUE(encoder.volumeChange(ChannelRole::dac, 5).empty());
    EXPECT_EQ(failureCode([&] { (void)encoder.volumeChange(ChannelRole::fm, 128); }),
              error_code::illegalFunctionCall);
}

}  // namespace
}  // namespace smpsforge
