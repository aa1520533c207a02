#include "tracker_route/driver_clock.h"

#include <cmath>
#include <stdexcept>

namespace smpsforge::tracker_route {

// The timeout is decremented before it is tested, so tempo T stalls on every
// T-th update and 0 (which the decrement takes to 255) on every 256th; 1
// would stall on all of them.
DriverClock::DriverClock(std::uint8_t mainTempo, std::int64_t firstFrame)
    : stallPeriod_(mainTempo == 0 ? 256 : mainTempo), firstFrame_(firstFrame) {
    if (stallPeriod_ < 2) throw std::invalid_argument("a main tempo that never advances");
}

std::int64_t DriverClock::tickAt(double seconds) const {
    const double frame = static_cast<double>(firstFrame_) + seconds * framesPerSecond;
    // A hair over a half rounds up however the sum of the row times fell.
    auto nearest = static_cast<std::int64_t>(std::floor(frame + 0.5 + 1e-9));
    if (isStall(nearest)) {
        nearest = frame < static_cast<double>(nearest) && nearest - 1 >= firstFrame_ ? nearest - 1
                                                                                     : nearest + 1;
    }
    if (nearest < firstFrame_) nearest = firstFrame_;
    return ticksBefore(nearest) - ticksBefore(firstFrame_);
}

std::int64_t DriverClock::frameOf(std::int64_t tick) const {
    const std::int64_t fromLoad = tick + ticksBefore(firstFrame_);
    return fromLoad + fromLoad / (stallPeriod_ - 1);
}

}  // namespace smpsforge::tracker_route
