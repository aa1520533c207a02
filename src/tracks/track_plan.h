#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/file.h"
#include "stage/conversion_state.h"
#include "tracks/channel_rows.h"

namespace smpsforge {

// The song's timing as the track conversion uses it. Row counts and lengths
// are 32-bit, so songs of 32768 rows or more are encoded exactly.
struct SongTiming {
    std::int32_t songRows = 0;
    std::int32_t loopRow = 0;  // 0 <= loopRow <= songRows
    bool songLoops = true;

    // Fails when LoopRow lies outside 0..SongRows.
    static SongTiming of(const ConversionState& state);
};

// One thing a track file says, in the order it says it: the decided events,
// before the encoder turns them into bytes.
struct TrackStep {
    enum class Kind : std::uint8_t {
        startCommands,
        leadingRest,  // a rest of `rows` rows
        // The commands of `cell` and, when it holds a note or key-off, its
        // event of `rows` rows.
        row,
        loopStart,  // the jump returns to the next byte
        stop,
        jump,
    };

    Kind kind;
    std::int32_t rows = 0;
    Cell cell{};

    bool operator==(const TrackStep&) const = default;
};

using TrackPlan = std::vector<TrackStep>;
// Takes the steps of a track one at a time, in order, as they are decided:
// a long song's plan is never held whole.
using StepSink = std::function<void(const TrackStep&)>;

// What the intro needs to know of the body.
struct BodyShape {
    // The row at which the looped part starts to play: the first note or
    // key-off from LoopRow on, SongRows when there is none, and LoopRow when
    // the song loops over a part without any.
    std::int32_t firstNoteRow = 0;
    // The song loops over a part without any note or key-off: the body only
    // rests.
    bool restsThroughTheLoop = false;
};

// A body plan held whole.
struct BodyPlan {
    TrackPlan steps;
    std::int32_t firstNoteRow = 0;
    bool restsThroughTheLoop = false;

    BodyShape shape() const { return BodyShape{firstNoteRow, restsThroughTheLoop}; }
};

// The track body: from LoopRow to the end of the song, ending in the stop
// command or the loop jump.
BodyShape planBody(const ChannelRows& rows, const SongTiming& timing, const StepSink& sink);
BodyPlan planBody(const ChannelRows& rows, const SongTiming& timing);

// The track intro: the rows before LoopRow, reaching up to the body's first
// note. Only made when LoopRow > 0.
void planIntro(const ChannelRows& rows, const SongTiming& timing, const BodyShape& body,
               ChannelRole role, const StepSink& sink);
TrackPlan planIntro(const ChannelRows& rows, const SongTiming& timing, const BodyPlan& body,
                    ChannelRole role);

}  // namespace smpsforge
