/*
 * Checks the planning that comes before encoding: planBody and planIntro turn a channel's rows and
 * the song's timing into lists of steps, compared here as values. The body is planned first,
 * because its firstNoteRow is where the intro has to end. A row step that starts an event carries
 * the event's length in rows, and one that only changes the instrument carries 0.
 */
#include "tracks/track_plan.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <vector>

#include "core/failure.h"
#include "track_test_support.h"

namespace smpsforge {

// Readable steps in failure messages.
void PrintTo(const TrackStep& step, std::ostream* out) {
    // The value of kind is the index, so the names must stand in the order of TrackStep::Kind. The
    // function sits outside the unnamed namespace because GoogleTest finds it through the
    // namespace of TrackStep.
    static const char* const kinds[] = {"startCommands", "leadingRest", "row",
                                        "loopStart",     "stop",        "jump"};
    *out << kinds[static_cast<int>(step.kind)] << "(rows " << step.rows << ", note "
         << int{step.cell.note} << ", instrument " << int{step.cell.instrument} << ")";
}

namespace {

using testing::instrumentCell;
using testing::noteCell;
using Kind = TrackStep::Kind;

ChannelRows rowsOf(std::int32_t songRows, const std::map<int, Cell>& cells) {
    std::vector<Cell> rows(static_cast<std::size_t>(songRows));
    for (const auto& [row, cell] : cells) rows.at(static_cast<std::size_t>(row)) = cell;
    return ChannelRows(testing::streamOf(rows), songRows);
}

TrackStep rowStep(const Cell& cell, std::int32_t length = 0) { return {Kind::row, length, cell}; }
TrackStep only(Kind kind, std::int32_t rows = 0) { return {kind, rows, Cell{}}; }

// The instrument at row 2 leaves no step, as it comes before the first note. The key-off at row 9
// lasts 7 rows to the end and 5 of the next pass, 12 in all, because the opening rest lies before
// the loop start and is not played again.
TEST(PlanBody, RestsBeforeTheFirstNoteAndWrapsTheLastEventIntoTheNextPass) {
    const ChannelRows rows = rowsOf(
        16,
        {{2, instrumentCell(3)}, {5, noteCell(49, 1)}, {7, instrumentCell(2)}, {9, noteCell(97)}});
    const BodyPlan body = planBody(rows, SongTiming{16, 0, true});
    EXPECT_EQ(body.firstNoteRow, 5);
    const TrackPlan expected{only(Kind::startCommands),
                             only(Kind::leadingRest, 5),
                             only(Kind::loopStart),
                             rowStep(noteCell(49, 1), 4),
                             rowStep(instrumentCell(2)),
                             rowStep(noteCell(97), 16 - 9 + 5),
                             only(Kind::jump)};
    EXPECT_EQ(body.steps, expected);
}

// The note at row 2 lies before LoopRow 8, so the looped part has no first note and firstNoteRow
// falls back to LoopRow.
TEST(PlanBody, LoopsOverAnEmptyLoopedPartAsARestFromLoopRow) {
    const ChannelRows rows = rowsOf(16, {{2, noteCell(49)}});
    const BodyPlan looped = planBody(rows, SongTiming{16, 8, true});
    EXPECT_EQ(looped.firstNoteRow, 8);
    EXPECT_EQ(looped.steps, (TrackPlan{only(Kind::startCommands), only(Kind::loopStart),
                                       only(Kind::leadingRest, 8), only(Kind::jump)}));

    const BodyPlan stopped = planBody(rows, SongTiming{16, 16, true});
    EXPECT_EQ(stopped.firstNoteRow, 16);
    EXPECT_EQ(stopped.steps,
              (TrackPlan{only(Kind::startCommands), only(Kind::loopStart), only(Kind::stop)}));

    // A song that does not loop plays the whole song in the intro, and the
    // body only stops.
    const BodyPlan once = planBody(rows, SongTiming{16, 8, false});
    EXPECT_EQ(once.firstNoteRow, 16);
    EXPECT_EQ(once.steps,
              (TrackPlan{only(Kind::startCommands), only(Kind::loopStart), only(Kind::stop)}));
}

TEST(PlanIntro, VisitsEveryRowAndReachesUpToTheBodysFirstNote) {
    const ChannelRows rows =
        rowsOf(32, {{1, instrumentCell(4)}, {3, noteCell(49)}, {8, noteCell(51)}});
    // Only firstNoteRow is filled in. The note at row 8 gets 20 - 8 = 12 rows, past LoopRow 16.
    // The instrument at row 1 follows the rest of 3 rows in the plan, since that rest is a single
    // step placed before the rows.
    const BodyPlan body{{}, 20};
    const TrackPlan intro = planIntro(rows, SongTiming{32, 16, true}, body, ChannelRole::fm);
    EXPECT_EQ(intro, (TrackPlan{only(Kind::startCommands), only(Kind::leadingRest, 3),
                                rowStep(instrumentCell(4)), rowStep(noteCell(49), 5),
                                rowStep(noteCell(51), 12)}));

    const TrackPlan silent =
        planIntro(rowsOf(32, {{5, instrumentCell(4)}}), SongTiming{32, 16, true}, body,
                  ChannelRole::fm);
    EXPECT_EQ(silent, (TrackPlan{only(Kind::startCommands), only(Kind::leadingRest, 20),
                                 rowStep(instrumentCell(4))}));
}

// Both ends of the range 0 to SongRows are allowed; a LoopRow equal to SongRows means a looped
// part of no rows.
TEST(SongTiming, RefusesALoopRowOutsideTheSong) {
    ConversionState state;
    state.songRows = 16;
    state.loopRow = 17;
    EXPECT_THROW(SongTiming::of(state), Failure);
    state.loopRow = -1;
    EXPECT_THROW(SongTiming::of(state), Failure);
    state.loopRow = 16;
    EXPECT_EQ(SongTiming::of(state).loopRow, 16);
}

}  // namespace
}  // namespace smpsforge
