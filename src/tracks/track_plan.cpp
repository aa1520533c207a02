#include "tracks/track_plan.h"

#include "core/failure.h"

namespace smpsforge {
namespace {

using Kind = TrackStep::Kind;

TrackStep step(Kind kind, std::int32_t rows = 0) { return TrackStep{kind, rows, Cell{}}; }

// The rows a part of a track plans, and where its last events end.
struct PlannedRows {
    std::int32_t first;
    std::int32_t last;
    std::int32_t lastNoteEnd;    // the end of its last note
    std::int32_t lastKeyOffEnd;  // the end of its last event when that is a key-off
};

// The row steps of rows `first`..`last`. Every note or key-off lasts until the
// next one of these rows; the last one up to its end. A row without a note or
// an instrument writes nothing, so it is left out of the plan.
void planRows(const ChannelRows& rows, const PlannedRows& part, const StepSink& sink) {
    const std::int32_t last = part.last;
    std::int32_t row = rows.firstEventRow(part.first, last);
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
            if (nextNoteRow == last + 1) {
                nextNoteRow = cell.note == keyOffNote ? part.lastKeyOffEnd : part.lastNoteEnd;
            }
            length = nextNoteRow - row;
        }
        sink(TrackStep{Kind::row, length, cell});
        row = nextEventRow;
    }
}

// The looped part holds no note or key-off. A jump straight back to itself
// would hang the sound driver, so the loop is a rest of the looped rows; a
// looped part of no rows at all ends in the stop command instead.
// The looped part then starts to play at LoopRow: an intro silent there
// reaches up to LoopRow (its last event, or its rest when it has no note),
// and one that ends on a note lets it sound through the first pass (see
// lastNoteEndInTheIntro). Either way each pass of the rest falls on a pass
// of the other channels. With LoopRow 0 the rest at the loop start is the
// only rest.
BodyShape planEmptyLoop(const SongTiming& timing, const StepSink& sink) {
    sink(step(Kind::startCommands));
    sink(step(Kind::loopStart));
    const std::int32_t loopedRows = timing.songRows - timing.loopRow;
    if (loopedRows > 0) {
        sink(step(Kind::leadingRest, loopedRows));
        sink(step(Kind::jump));
    } else {
        sink(step(Kind::stop));
    }
    return BodyShape{timing.loopRow, true};
}

// Over a looped part that only rests, a note the intro ends on sounds on
// through the first pass of that part, up to SongRows, as the tracker plays
// it; only the passes after it rest. A key-off there keeps the channel
// silent from LoopRow. A DAC sample plays out whatever its length, so its
// event is left as it is: longer, it would only be refused.
std::int32_t lastNoteEndInTheIntro(const SongTiming& timing, const BodyShape& body,
                                   ChannelRole role) {
    if (!body.restsThroughTheLoop || role == ChannelRole::dac) return body.firstNoteRow;
    return body.firstNoteRow + timing.songRows - timing.loopRow;
}

StepSink collectInto(TrackPlan& plan) {
    return [&plan](const TrackStep& each) { plan.push_back(each); };
}

}  // namespace

SongTiming SongTiming::of(const ConversionState& state) {
    if (state.loopRow < 0 || state.loopRow > state.songRows) {
        throw Failure(error_code::illegalFunctionCall, "loop row outside the song");
    }
    return SongTiming{state.songRows, state.loopRow, state.songLoops};
}

BodyShape planBody(const ChannelRows& rows, const SongTiming& timing, const StepSink& sink) {
    const std::int32_t lastRow = timing.songRows - 1;
    const std::int32_t firstNoteRow = rows.firstNoteRow(timing.loopRow, lastRow);
    if (timing.songLoops && firstNoteRow == timing.songRows) return planEmptyLoop(timing, sink);

    sink(step(Kind::startCommands));
    // With LoopRow 0 there is no intro: the rows before the first note are
    // a rest played once, before the loop start.
    if (timing.loopRow == 0 && firstNoteRow > 0) sink(step(Kind::leadingRest, firstNoteRow));
    sink(step(Kind::loopStart));
    // When the song loops, the last event also covers the rows from LoopRow
    // to the first note that the next pass would otherwise leave empty.
    const std::int32_t lastEventEnd =
        timing.songLoops ? timing.songRows + firstNoteRow - timing.loopRow : timing.songRows;
    planRows(rows, PlannedRows{firstNoteRow, lastRow, lastEventEnd, lastEventEnd}, sink);
    sink(step(timing.songLoops ? Kind::jump : Kind::stop));
    return BodyShape{firstNoteRow, false};
}

BodyPlan planBody(const ChannelRows& rows, const SongTiming& timing) {
    BodyPlan body;
    const BodyShape shape = planBody(rows, timing, collectInto(body.steps));
    body.firstNoteRow = shape.firstNoteRow;
    body.restsThroughTheLoop = shape.restsThroughTheLoop;
    return body;
}

void planIntro(const ChannelRows& rows, const SongTiming& timing, const BodyShape& body,
               ChannelRole role, const StepSink& sink) {
    sink(step(Kind::startCommands));
    const std::int32_t lastRow = timing.loopRow - 1;
    std::int32_t firstNoteRow = rows.firstNoteRow(0, lastRow);
    if (firstNoteRow == timing.loopRow) firstNoteRow = body.firstNoteRow;
    if (firstNoteRow > 0) sink(step(Kind::leadingRest, firstNoteRow));
    // The intro visits all its rows, so instrument-only cells before its
    // first note still set the voice. Its last event reaches up to the
    // body's first note, whether or not the song loops.
    planRows(rows,
             PlannedRows{0, lastRow, lastNoteEndInTheIntro(timing, body, role), body.firstNoteRow},
             sink);
}

TrackPlan planIntro(const ChannelRows& rows, const SongTiming& timing, const BodyPlan& body,
                    ChannelRole role) {
    TrackPlan intro;
    planIntro(rows, timing, body.shape(), role, collectInto(intro));
    return intro;
}

}  // namespace smpsforge
