#include "tracks/track_converter.h"

#include <optional>
#include <string>

#include "core/failure.h"
#include "core/locations.h"
#include "core/step_scope.h"
#include "core/temp_names.h"
#include "tracks/channel_rows.h"
#include "tracks/track_encoder.h"
#include "tracks/track_plan.h"

namespace smpsforge {
namespace {

ChannelRole roleOfChannel(const ConversionState& state, int channel) {
    if (channel < 1 || static_cast<std::size_t>(channel) > state.roleTable.size()) {
        throw Failure(error_code::subscriptOutOfRange, "a channel without a role entry");
    }
    return state.roleOf(channel);
}

// The channel's stream, read from its file in pieces as the plans go; a
// stream the run did not write counts as empty.
ChannelRows channelRows(Run& run, int channel, const SongTiming& timing) {
    std::optional<File> stream = run.files.openOwn(channelStreamFileName(channel));
    if (!stream) return ChannelRows(Bytes{}, timing.songRows);
    return ChannelRows(std::move(*stream), timing.songRows, ChannelRows::defaultPieceRows,
                       ChannelRows::ReadStep{run.state.step, location::channelLoop});
}

// Plans a track file and writes it as it is planned.
template <typename Plan>
void writeTrack(Run& run, const std::string& name, ChannelRole role, TrackEncoder& encoder,
                Plan plan) {
    File file = run.files.create(name);
    TrackWriter writer(role, encoder,
                       [&file](std::span<const std::uint8_t> bytes) { file.write(bytes); });
    plan([&writer](const TrackStep& step) { writer.add(step); });
    writer.finish();
    file.close();
}

void convertChannel(Run& run, TrackEncoder& encoder, const SongTiming& timing, int channel) {
    ConversionState& state = run.state;
    const ChannelRole role = roleOfChannel(state, channel);
    const bool hasIntro = timing.loopRow > 0;
    // An unused channel still gets its track files, empty.
    if (role == ChannelRole::unused) {
        run.files.write(trackBodyFileName(channel), Bytes{});
        if (hasIntro) run.files.write(trackIntroFileName(channel), Bytes{});
        return;
    }
    const ChannelRows rows = channelRows(run, channel, timing);

    const StepScope bodyStep(state.step, location::trackBody);
    BodyShape body;
    writeTrack(run, trackBodyFileName(channel), role, encoder, [&](const StepSink& sink) {
        body = planBody(rows, timing, sink);
    });

    if (hasIntro) {
        const StepScope introStep(state.step, location::trackIntro);
        writeTrack(run, trackIntroFileName(channel), role, encoder,
                   [&](const StepSink& sink) { planIntro(rows, timing, body, role, sink); });
    }
}

}  // namespace

void convertTracks(Run& run) {
    ConversionState& state = run.state;
    // Each channel's stream is opened and read at this step; its track's
    // body and intro are steps of their own.
    const StepScope step(state.step, location::channelLoop);
    const SongTiming timing = SongTiming::of(state);
    TrackEncoder encoder(state);
    for (int channel = 1; channel <= state.channelCount; ++channel) {
        convertChannel(run, encoder, timing, channel);
    }
}

}  // namespace smpsforge
