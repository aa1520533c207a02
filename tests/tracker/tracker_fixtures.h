#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/xm_writer.h"
#include "tracker/tracker_playback.h"

// Small modules, one per effect the tracker's playback carries, each with
// what FastTracker 2 plays worked out by hand from its cells: the rows with
// their times, how the pass ends, and on channel 1 the events and the
// volume at chosen ticks. At speed 6 and 125 BPM a tick lasts 20 ms and a
// row 120 ms.
namespace smpsforge::testing {

struct ExpectedRow {
    int order = 0;
    int row = 0;
    double time = 0;
    int repeats = 1;
};

struct ExpectedEvent {
    std::uint32_t tick = 0;
    tracker::EventKind kind = tracker::EventKind::noteOn;
    std::uint8_t note = 0;
};

struct ExpectedVolume {
    std::uint32_t tick = 0;
    double volume = 0;  // 0..1
};

struct TrackerFixture {
    std::string name;
    XmModule module;
    std::vector<ExpectedRow> rows;
    tracker::PassEnd end = tracker::PassEnd::loops;
    std::size_t loopRow = 0;
    double length = 0;
    std::vector<ExpectedEvent> events;    // channel 1's, all of them
    std::vector<ExpectedVolume> volumes;  // channel 1's, at these ticks
    // libopenmpt ignores F00: its playback is compared only up to the stop.
    bool libopenmptPlaysOn = false;
};

std::vector<TrackerFixture> trackerFixtures();

}  // namespace smpsforge::testing
