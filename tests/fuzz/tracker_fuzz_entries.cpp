// The tracker's reading and playback of a module on arbitrary bytes. What a
// pass gives is held to what the format and the playback's contract say:
// rows played back to back, a tick's length from its BPM, volumes inside
// 0..1, events on the module's channels inside the pass; and the song's
// flow does not depend on which channels are kept whole.
#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "fuzz_entries.h"
#include "fuzz_work.h"
#include "core/failure.h"
#include "tracker/tracker_module.h"
#include "tracker/tracker_playback.h"
#include "xm/xm_format.h"

namespace smpsforge::fuzzing {
namespace {

using tracker::ChannelEvent;
using tracker::ChannelPlayback;
using tracker::EventKind;
using tracker::PassEnd;
using tracker::PlayedRow;
using tracker::TrackerModule;
using tracker::TrackerPlayback;

// What a byte reader says when it is asked for more than the bytes it was
// given: in the module's reader, always bytes the reader took from the module
// itself, so a fault of its own and not the module's end.
constexpr std::string_view pastItsOwnBytes = "read past the end of a byte string";

// The module as the tracker loads it, or nothing where the reader refuses
// it with one of its two codes: a value it cannot take (5), or a module
// that ends early (62).
std::optional<TrackerModule> readModule(std::span<const std::uint8_t> bytes,
                                        const tracker::ReadOptions& options) {
    const ModuleInMemory module(bytes);
    try {
        return tracker::readTrackerModule(module, options);
    } catch (const Failure& failure) {
        const std::string detail = " (" + std::string(failure.what()) + ")";
        if (failure.what() == pastItsOwnBytes) fault("the reader read past its own bytes" + detail);
        if (failure.code() != error_code::inputPastEnd &&
            failure.code() != error_code::illegalFunctionCall) {
            fault("the reader failed with code " + std::to_string(failure.code()) + detail);
        }
        return std::nullopt;
    }
}

bool near(double a, double b) {
    return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(b));
}

[[noreturn]] void rowFault(std::size_t index, const std::string& what) {
    fault("played row " + std::to_string(index) + ": " + what);
}

// XM's tick lasts 2.5 / BPM seconds; OpenMPT's other tempo modes 1 / BPM,
// or a row 60 / (BPM x rows per beat) whatever the speed.
double tickLength(const TrackerModule& module, int speed, int bpm) {
    switch (module.tempoMode) {
        case tracker::TempoMode::alternative: return 1.0 / bpm;
        case tracker::TempoMode::modern: return 60.0 / bpm / module.rowsPerBeat / speed;
        case tracker::TempoMode::classic:
        default: return 2.5 / bpm;
    }
}

// The header's BPM is taken from 32 to 1000, an Fxx's from 32 to 255; the
// speed of Fxx is 1..31, the header's any but 0; EEx repeats a row 1..16
// times.
void checkRowFields(const TrackerModule& module, const PlayedRow& row, std::size_t index) {
    if (row.order < 0 || static_cast<std::size_t>(row.order) >= module.orders.size()) {
        rowFault(index, "order " + std::to_string(row.order) + " outside the order list");
    }
    if (row.pattern != module.orders[static_cast<std::size_t>(row.order)] ||
        !module.isStored(row.pattern)) {
        rowFault(index,
                 "pattern " + std::to_string(row.pattern) + " is not its order's stored one");
    }
    if (row.row < 0 || row.row >= module.patterns[static_cast<std::size_t>(row.pattern)].rows()) {
        rowFault(index, "row " + std::to_string(row.row) + " outside its pattern");
    }
    if (row.bpm < 32 || row.bpm > 1000) rowFault(index, "BPM " + std::to_string(row.bpm));
    if (row.speed < 1) rowFault(index, "speed " + std::to_string(row.speed));
    if (row.repeats < 1 || row.repeats > 16) {
        rowFault(index, std::to_string(row.repeats) + " repeats");
    }
    if (!(row.tickSeconds > 0) || !near(row.tickSeconds, tickLength(module, row.speed, row.bpm))) {
        rowFault(index, "a tick of " + std::to_string(row.tickSeconds) + " s at " +
                            std::to_string(row.bpm) + " BPM, speed " + std::to_string(row.speed));
    }
}

// The rows follow one another without a gap, in ticks and in time, from
// the song's start; the pass ends where its last row does.
void checkRows(const TrackerModule& module, const TrackerPlayback& playback,
               const tracker::PlayOptions& options) {
    std::uint64_t tick = 0;
    double time = 0;
    for (std::size_t index = 0; index < playback.rows.size(); ++index) {
        const PlayedRow& row = playback.rows[index];
        checkRowFields(module, row, index);
        if (row.firstTick != tick) {
            rowFault(index, "starts at tick " + std::to_string(row.firstTick) + ", not " +
                                std::to_string(tick));
        }
        if (row.time < time || !near(row.time, time)) {
            rowFault(index, "starts at " + std::to_string(row.time) +
                                " s, the row before ends at " + std::to_string(time) + " s");
        }
        if (playback.rowOfTick(row.firstTick) != index ||
            playback.tickTime(row.firstTick) != row.time) {
            rowFault(index, "its first tick is not found in it");
        }
        tick += static_cast<std::uint64_t>(row.ticks());
        time = row.endTime();
    }
    if (playback.ticks != tick) {
        fault("the pass lasts " + std::to_string(playback.ticks) + " ticks, its rows " +
              std::to_string(tick));
    }
    if (!near(playback.length, time)) {
        fault("the pass lasts " + std::to_string(playback.length) + " s, its rows end at " +
              std::to_string(time) + " s");
    }
    if (playback.length > tracker::longestPassSeconds || playback.rows.size() > tracker::mostRows ||
        playback.ticks > options.mostTicks) {
        fault("the pass runs past its bounds");
    }
    const bool loops = playback.end == PassEnd::loops;
    if (loops ? playback.loopRow >= playback.rows.size()
              : playback.loopRow != playback.rows.size()) {
        fault("loop row " + std::to_string(playback.loopRow) + " of " +
              std::to_string(playback.rows.size()));
    }
}

bool isNote(EventKind kind) {
    return kind == EventKind::noteOn || kind == EventKind::retrigger ||
           kind == EventKind::portamento;
}

// A note 1..96, none for a key-off or a cut; a note that starts names the
// slot it plays of an instrument that has it.
void checkEvent(const TrackerModule& module, const ChannelEvent& event, const std::string& where) {
    if (isNote(event.kind) ? event.note < 1 || event.note > 96 : event.note != 0) {
        fault(where + ": note " + std::to_string(event.note));
    }
    if (event.instrument > xm::maxInstruments || event.sample < -1 ||
        event.sample >= xm::maxSamplesPerInstrument) {
        fault(where + ": instrument " + std::to_string(event.instrument) + ", sample " +
              std::to_string(event.sample));
    }
    if ((event.kind == EventKind::noteOn || event.kind == EventKind::retrigger) &&
        event.sample >= 0) {
        const xm::Instrument* instrument = module.instrument(event.instrument);
        if (instrument == nullptr ||
            static_cast<std::size_t>(event.sample) >= instrument->samples.size()) {
            fault(where + ": sample " + std::to_string(event.sample) + " of instrument " +
                  std::to_string(event.instrument) + ", which does not have it");
        }
    }
}

// Each kept channel, in channel order, is one of the module's; its events
// and volume changes lie inside the pass in tick order, the volumes in
// 0..1, the first at tick 0, each one a change.
void checkChannels(const TrackerModule& module, const TrackerPlayback& playback) {
    if (playback.channels.size() != module.keptChannels.size())
        fault("not every kept channel is played");
    int previous = 0;
    for (const ChannelPlayback& channel : playback.channels) {
        const std::string name = "channel " + std::to_string(channel.channel);
        if (channel.channel <= previous || channel.channel > module.channels) {
            fault(name + " of " + std::to_string(module.channels) + ", after " +
                  std::to_string(previous));
        }
        previous = channel.channel;
        std::uint32_t last = 0;
        for (std::size_t index = 0; index < channel.events.size(); ++index) {
            const ChannelEvent& event = channel.events[index];
            const std::string where = name + " event " + std::to_string(index);
            if (event.tick < last || event.tick >= playback.ticks) {
                fault(where + " at tick " + std::to_string(event.tick) + " of " +
                      std::to_string(playback.ticks));
            }
            last = event.tick;
            checkEvent(module, event, where);
        }
        if (playback.ticks > 0 && (channel.volumes.empty() || channel.volumes.front().tick != 0)) {
            fault(name + ": no volume at tick 0");
        }
        for (std::size_t index = 0; index < channel.volumes.size(); ++index) {
            const tracker::VolumeChange& change = channel.volumes[index];
            const std::string where = name + " volume " + std::to_string(index);
            if (!(change.volume >= 0.0f && change.volume <= 1.0f)) {
                fault(where + " is " + std::to_string(change.volume));
            }
            if (change.tick >= playback.ticks ||
                (index > 0 && (change.tick <= channel.volumes[index - 1].tick ||
                               change.volume == channel.volumes[index - 1].volume))) {
                fault(where + " at tick " + std::to_string(change.tick) + " is no change in order");
            }
            if (channel.volumeAt(change.tick) != change.volume)
                fault(where + " is not the volume at its tick");
        }
    }
}

bool sameRow(const PlayedRow& a, const PlayedRow& b) {
    return a.order == b.order && a.pattern == b.pattern && a.row == b.row && a.speed == b.speed &&
           a.bpm == b.bpm && a.repeats == b.repeats && a.firstTick == b.firstTick &&
           a.time == b.time;
}

// The pass with one channel kept against the pass with all of them: the
// same rows, and on that channel the same events and volumes, as far as
// both go (the bound on recorded entries stops them at different rows).
void checkOneChannelKept(const TrackerPlayback& all, const TrackerPlayback& one) {
    const std::size_t rows = std::min(all.rows.size(), one.rows.size());
    for (std::size_t index = 0; index < rows; ++index) {
        if (!sameRow(all.rows[index], one.rows[index])) {
            rowFault(index, "differs when only channel " + std::to_string(one.channels[0].channel) +
                                " is kept");
        }
    }
    const bool bothWhole = all.end != PassEnd::capped && one.end != PassEnd::capped;
    if (bothWhole &&
        (all.rows.size() != one.rows.size() || all.end != one.end || all.loopRow != one.loopRow)) {
        fault("the pass ends otherwise when only one channel is kept");
    }
    const ChannelPlayback& kept = one.channels[0];
    const ChannelPlayback& same = *all.channel(kept.channel);
    const std::uint32_t ticks = std::min(all.ticks, one.ticks);
    const auto before = [ticks](const auto& entries) {
        return std::count_if(entries.begin(), entries.end(),
                             [ticks](const auto& entry) { return entry.tick < ticks; });
    };
    const auto eventsBefore = before(kept.events);
    const auto volumesBefore = before(kept.volumes);
    const bool sameEvents =
        eventsBefore == before(same.events) &&
        std::equal(kept.events.begin(), kept.events.begin() + eventsBefore, same.events.begin(),
                   [](const ChannelEvent& a, const ChannelEvent& b) {
                       return a.tick == b.tick && a.kind == b.kind && a.note == b.note &&
                              a.instrument == b.instrument && a.sample == b.sample;
                   });
    const bool sameVolumes =
        volumesBefore == before(same.volumes) &&
        std::equal(kept.volumes.begin(), kept.volumes.begin() + volumesBefore, same.volumes.begin(),
                   [](const tracker::VolumeChange& a, const tracker::VolumeChange& b) {
                       return a.tick == b.tick && a.volume == b.volume;
                   });
    if (!sameEvents || !sameVolumes) {
        fault("channel " + std::to_string(kept.channel) + " plays otherwise when kept alone");
    }
}

void checkPlayback(const TrackerModule& module, const TrackerPlayback& playback,
                   const tracker::PlayOptions& options) {
    checkRows(module, playback, options);
    checkChannels(module, playback);
}

void runTrackerPlaybackChecked(std::span<const std::uint8_t> bytes) {
    const std::optional<TrackerModule> module = readModule(bytes, {});
    if (!module) return;
    // Both passes under one bound, so that they stop at the same row.
    const tracker::PlayOptions options{std::max<std::uint32_t>(
        1, mostFuzzedChannelTicks / static_cast<std::uint32_t>(module->channels))};
    const TrackerPlayback all = tracker::playModule(*module, options);
    checkPlayback(*module, all, options);

    const int middle = (module->channels + 1) / 2;
    const std::optional<TrackerModule> oneKept = readModule(bytes, {{middle}});
    if (!oneKept)
        fault("the module is refused when only channel " + std::to_string(middle) + " is kept");
    const TrackerPlayback one = tracker::playModule(*oneKept, options);
    checkPlayback(*oneKept, one, options);
    checkOneChannelKept(all, one);
}

}  // namespace

void runTrackerPlayback(const std::uint8_t* data, std::size_t size) {
    try {
        runTrackerPlaybackChecked({data, size});
    } catch (const std::exception& unexpected) {
        fault(std::string("an exception that is not the reader's coded failure: ") +
              unexpected.what());
    }
}

}  // namespace smpsforge::fuzzing
