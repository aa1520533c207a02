#pragma once

#include <cstdint>
#include <vector>

#include "driver/conversion_state.h"
#include "platform/files.h"
#include "tracks/channel_rows.h"

namespace smpsforge {

class TrackEncoder;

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

struct BodyPlan {
    TrackPlan steps;
    // The row at which the looped part starts to play: the first note or
    // key-off from LoopRow on, SongRows when there is none, and LoopRow when
    // the song loops over a part without any.
    std::int32_t firstNoteRow = 0;
    // The song loops over a part without any note or key-off: the body only
    // rests.
    bool restsThroughTheLoop = false;
};

// The track body: from LoopRow to the end of the song, ending in the stop
// command or the loop jump.
BodyPlan planBody(const ChannelRows& rows, const SongTiming& timing);

// The track intro: the rows before LoopRow, reaching up to the body's first
// note. Only made when LoopRow > 0.
TrackPlan planIntro(const ChannelRows& rows, const SongTiming& timing, const BodyPlan& body,
                    ChannelRole role);

// The bytes of a plan, through an encoder reset just before.
Bytes encodeTrack(const TrackPlan& plan, ChannelRole role, TrackEncoder& encoder);

}  // namespace smpsforge
