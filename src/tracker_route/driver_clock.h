#pragma once

#include <cstdint>

// The sound driver's time as the tracker route writes it. The route's songs
// set the tempo divider to 1, so a length byte counts driver ticks, and the
// main tempo to 0: the driver's 8-bit tempo timeout then runs out only every
// 256th frame (the stall frame, in which no track advances), so 255 frames
// in 256 are ticks. No tempo of the Sonic 1 driver stalls less often, and
// the stalls fall on known frames, so every event can be put on the tick
// nearest its time: no rounding adds up along the song.
namespace smpsforge::tracker_route {

inline constexpr std::uint8_t routeTempoDivider = 1;
inline constexpr std::uint8_t routeMainTempo = 0;
inline constexpr double framesPerSecond = 60.0;

class DriverClock {
public:
    // `mainTempo` as the header gives it (2..255, or 0 for 256); `firstFrame`
    // the update, counted from the song's load (0), in which the tracks
    // read their first events.
    DriverClock(std::uint8_t mainTempo, std::int64_t firstFrame);

    // The tick, counted from the first read (tick 0), that starts nearest
    // `seconds` after it: the nearest frame, or where that is a stall frame
    // the nearer of its neighbours.
    std::int64_t tickAt(double seconds) const;
    // The update, counted from the load, in which tick `tick` starts.
    std::int64_t frameOf(std::int64_t tick) const;
    // Whether no track advances in this update.
    bool isStall(std::int64_t frame) const { return (frame + 1) % stallPeriod_ == 0; }

private:
    // The ticks before an update that is not a stall, counted from the load.
    std::int64_t ticksBefore(std::int64_t frame) const { return frame - frame / stallPeriod_; }

    std::int64_t stallPeriod_;
    std::int64_t firstFrame_;
};

}  // namespace smpsforge::tracker_route
