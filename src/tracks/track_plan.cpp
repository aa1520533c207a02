#include "tracks/track_plan.h"

#include "platform/byte_io.h"
#include "platform/failure.h"
#include "tracks/track_encoder.h"

namespace smpsforge {
namespace {

using Kind = TrackStep::Kind;

TrackStep step(Kind kind, std::int32_t rows = 0) { return TrackStep{kind, rows, Cell{}}; }

// The row steps of rows `first`..`last`. Every note or key-off lasts until the
// next one of these rows; the last one up to `lastEventEnd`. A row without a
// note or an instrument writes nothing, so it is left out of the plan.
void planRows(TrackPlan& plan, const ChannelRows& rows, std::int32_t first, std::int32_t last,
              std::int32_t lastEventEnd) {
    std::int32_t row = rows.firstEventRow(first, last);
    while (row <= last) {
        const Cell cell = rows.cellAt(row);
        const std::int32_t nextEventRow = rows.firstEventRow(row + 1, last);
        std::int32_t length = 0;
        if (cell.note != 0) {
            // Every row with a note is a row with an event: the next note
            // is found among the next events, and the rows between are
            // looked at once.
            std::int32_t nextNoteRow = nextEventRow;
            while (nextNoteRow <= last && rows.noteAt(nextNoteRow) == 0) {
                nextNoteRow = rows.firstEventRow(nextNoteRow + 1, last);
            }
            if (nextNoteRow == last + 1) nextNoteRow = lastEventEnd;
            length = nextNoteRow - row;
        }
        plan.push_back(TrackStep{Kind::row, length, cell});
        row = nextEventRow;
    }
}

// The looped part holds no note or key-off. A jump straight back to itself
// would hang the sound driver, so the loop is a rest of the looped rows; a
// looped part of no rows at all ends in the stop command instead.
// The looped part then starts to play at LoopRow: an intro silent there
// reaches up to LoopRow (its last event, or its rest when it has no note),
// and one that ends on a note lets it sound through the first pass (see
// letTheLastNoteSoundOn). Either way each pass of the rest falls on a pass
// of the other channels. With LoopRow 0 the rest at the loop start is the
// only rest.
BodyPlan planEmptyLoop(const SongTiming& timing) {
    BodyPlan body{{step(Kind::startCommands), step(Kind::loopStart)}, timing.loopRow, true};
    const std::int32_t loopedRows = timing.songRows - timing.loopRow;
    if (loopedRows > 0) {
        body.steps.push_back(step(Kind::leadingRest, loopedRows));
        body.steps.push_back(step(Kind::jump));
    } else {
        body.steps.push_back(step(Kind::stop));
    }
    return body;
}

// Over a looped part that only rests, a note the intro ends on sounds on
// through the first pass of that part, up to SongRows, as the tracker plays
// it; only the passes after it rest. A key-off there keeps the channel
// silent from LoopRow. A DAC sample plays out whatever its length, so its
// event is left as it is: longer, it would only be refused.
void letTheLastNoteSoundOn(TrackPlan& intro, const SongTiming& timing, ChannelRole role) {
    if (role == ChannelRole::dac) return;
    for (auto each = intro.rbegin(); each != intro.rend(); ++each) {
        if (each->kind != Kind::row || each->cell.note == 0) continue;
        if (each->cell.note != keyOffNote) each->rows += timing.songRows - timing.loopRow;
        return;
    }
}

}  // namespace

SongTiming SongTiming::of(const ConversionState& state) {
    if (state.loopRow < 0 || state.loopRow > state.songRows) {
        throw Failure(error_code::illegalFunctionCall, "loop row outside the song");
    }
    return SongTiming{state.songRows, state.loopRow, state.songLoops};
}

BodyPlan planBody(const ChannelRows& rows, const SongTiming& timing) {
    const std::int32_t lastRow = timing.songRows - 1;
    const std::int32_t firstNoteRow = rows.firstNoteRow(timing.loopRow, lastRow);
    if (timing.songLoops && firstNoteRow == timing.songRows) return planEmptyLoop(timing);

    BodyPlan body{{step(Kind::startCommands)}, firstNoteRow};
    // With LoopRow 0 there is no intro: the rows before the first note are
    // a rest played once, before the loop start.
    if (timing.loopRow == 0 && firstNoteRow > 0) {
        body.steps.push_back(step(Kind::leadingRest, firstNoteRow));
    }
    body.steps.push_back(step(Kind::loopStart));
    // When the song loops, the last event also covers the rows from LoopRow
    // to the first note that the next pass would otherwise leave empty.
    const std::int32_t lastEventEnd =
        timing.songLoops ? timing.songRows + firstNoteRow - timing.loopRow : timing.songRows;
    planRows(body.steps, rows, firstNoteRow, lastRow, lastEventEnd);
    body.steps.push_back(step(timing.songLoops ? Kind::jump : Kind::stop));
    return body;
}

TrackPlan planIntro(const ChannelRows& rows, const SongTiming& timing, const BodyPlan& body,
                    ChannelRole role) {
    const std::int32_t bodyFirstNoteRow = body.firstNoteRow;
    TrackPlan intro{step(Kind::startCommands)};
    const std::int32_t lastRow = timing.loopRow - 1;
    std::int32_t firstNoteRow = rows.firstNoteRow(0, lastRow);
    if (firstNoteRow == timing.loopRow) firstNoteRow = bodyFirstNoteRow;
    if (firstNoteRow > 0) intro.push_back(step(Kind::leadingRest, firstNoteRow));
    // The intro visits all its rows, so instrument-only cells before its
    // first note still set the voice. Its last event reaches up to the
    // body's first note, whether or not the song loops.
    planRows(intro, rows, 0, lastRow, bodyFirstNoteRow);
    if (body.restsThroughTheLoop) letTheLastNoteSoundOn(intro, timing, role);
    return intro;
}

Bytes encodeTrack(const TrackPlan& plan, ChannelRole role, TrackEncoder& encoder) {
    encoder.reset();
    ByteWriter track;
    std::size_t loopStartOffset = 0;
    for (const TrackStep& each : plan) {
        switch (each.kind) {
            case Kind::startCommands: track.bytes(encoder.startCommands(role)); break;
            case Kind::leadingRest: track.bytes(encoder.leadingRest(each.rows)); break;
            case Kind::row:
                // The commands of a row come before its note.
                track.bytes(encoder.panCommand(each.cell));
                track.bytes(encoder.voiceCommand(role, each.cell.instrument));
                if (each.cell.note != 0) {
                    const std::uint8_t value = encoder.noteValue(role, each.cell);
                    track.bytes(encoder.noteEvent(value, each.rows, role));
                }
                break;
            case Kind::loopStart: loopStartOffset = track.size(); break;
            case Kind::stop: track.bytes(encoder.stopCommand()); break;
            case Kind::jump:
                track.bytes(encoder.panToCentre());
                track.bytes(encoder.jumpCommand(static_cast<std::int64_t>(loopStartOffset),
                                                static_cast<std::int64_t>(track.size())));
                break;
        }
    }
    // What follows (the body after the intro, the loop start after the jump)
    // was encoded from a reset, which counts the panning as centre; the sound
    // driver keeps the panning in force, so it is put back to centre first.
    const bool endsTrack = !plan.empty() && plan.back().kind == Kind::stop;
    const bool endsInJump = !plan.empty() && plan.back().kind == Kind::jump;
    if (!endsTrack && !endsInJump) track.bytes(encoder.panToCentre());
    return track.take();
}

}  // namespace smpsforge
