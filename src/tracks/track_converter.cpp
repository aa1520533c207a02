#include "tracks/track_converter.h"

#include "driver/temp_names.h"
#include "platform/failure.h"
#include "tracks/channel_rows.h"
#include "tracks/track_encoder.h"
#include "tracks/track_plan.h"

// Location numbers of this stage, shown by the general error handler:
//   1710  the per-channel loop: a channel's role and its stream read in one piece
//   1720  the channel's track body, planned, encoded and written
//   1730  the channel's track intro, planned, encoded and written

namespace smpsforge {
namespace {

constexpr std::uint16_t locationChannelLoop = 1710;
constexpr std::uint16_t locationTrackBody = 1720;
constexpr std::uint16_t locationTrackIntro = 1730;

ChannelRole roleOfChannel(const ConversionState& state, int channel) {
    if (channel < 1 || static_cast<std::size_t>(channel) > state.roleTable.size()) {
        throw Failure(error_code::subscriptOutOfRange, "a channel without a role entry");
    }
    return state.roleOf(channel);
}

void convertChannel(Run& run, TrackEncoder& encoder, const SongTiming& timing, int channel) {
    ConversionState& state = run.state;
    state.location = locationChannelLoop;
    const ChannelRole role = roleOfChannel(state, channel);
    const bool hasIntro = timing.loopRow > 0;
    // An unused channel still gets its track files, empty.
    if (role == ChannelRole::unused) {
        run.files.write(trackBodyFileName(channel), Bytes{});
        if (hasIntro) run.files.write(trackIntroFileName(channel), Bytes{});
        return;
    }
    const ChannelRows rows(run.files.read(channelStreamFileName(channel)), timing.songRows);

    state.location = locationTrackBody;
    const BodyPlan body = planBody(rows, timing);
    run.files.write(trackBodyFileName(channel), encodeTrack(body.steps, role, encoder));

    if (hasIntro) {
        state.location = locationTrackIntro;
        const TrackPlan intro = planIntro(rows, timing, body, role);
        run.files.write(trackIntroFileName(channel), encodeTrack(intro, role, encoder));
    }
}

}  // namespace

void convertTracks(Run& run) {
    ConversionState& state = run.state;
    state.location = locationChannelLoop;
    const SongTiming timing = SongTiming::of(state);
    TrackEncoder encoder(state);
    for (int channel = 1; channel <= state.channelCount; ++channel) {
        convertChannel(run, encoder, timing, channel);
    }
}

}  // namespace smpsforge
