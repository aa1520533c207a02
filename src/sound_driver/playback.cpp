#include "sound_driver/playback.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>

#include "sound_driver/sound_driver.h"

namespace smpsforge::sound_driver {
namespace {

constexpr std::size_t longestPlayback = 2 * 60 * 60 * framesPerSecond;

// Counts the arrivals at their loop starts of the tracks that loop, to find
// the pass boundaries.
class LoopCounter {
public:
    explicit LoopCounter(const SoundDriver& driver) {
        for (std::size_t i = 0; i < driver.tracks().size(); ++i) {
            if (driver.tracks()[i].loopStart) waiting_ |= 1u << i;
        }
    }

    // The number of the pass that begins in this frame (1 for the first),
    // or 0 when none does.
    int passBeginning(std::uint32_t arrivals) {
        if (waiting_ != 0) {
            const std::uint32_t firstArrivals = waiting_ & arrivals;
            waiting_ &= ~arrivals;
            if (waiting_ != 0) return 0;
            // The last of the tracks to arrive sets the boundaries.
            lastToArrive_ = 1u << std::countr_zero(firstArrivals);
        }
        return (arrivals & lastToArrive_) != 0 ? ++passes_ : 0;
    }

    int passesBegun() const { return passes_; }

private:
    std::uint32_t waiting_ = 0;
    std::uint32_t lastToArrive_ = 0;
    int passes_ = 0;
};

}  // namespace

TooManyPasses::TooManyPasses(int passesAsked, int passesThatFit)
    : song::SongFormatError(0, "the song plays for more than two hours with " + std::to_string(passesAsked) +
                                   " passes of its loop; " + std::to_string(passesThatFit) + " fit"),
      asked_(passesAsked), fitting_(passesThatFit) {}

std::span<const ChipWrite> Playback::frame(std::size_t k) const {
    const std::size_t begin = k == 0 ? 0 : frameEnds.at(k - 1);
    return std::span<const ChipWrite>(writes).subspan(begin, frameEnds.at(k) - begin);
}

Playback playSong(const song::SongImage& song, const DriverData& data, const PlayOptions& options) {
    if (options.passes < 1) throw std::invalid_argument("a looping song needs one pass or more");
    SoundDriver driver(song, data, options.mutedTracks);
    LoopCounter loops(driver);
    Playback playback;
    driver.load(playback.writes);
    playback.loadWriteCount = playback.writes.size();
    for (std::size_t frame = 0; frame < longestPlayback; ++frame) {
        const std::size_t frameStart = playback.writes.size();
        const int pass = loops.passBeginning(driver.playFrame(playback.writes));
        if (pass == options.passes + 1) {
            playback.writes.resize(frameStart);  // the file ends just before this frame
            playback.notices = driver.notices();
            return playback;
        }
        if (pass == options.passes) playback.loopFrame = frame;
        playback.frameEnds.push_back(playback.writes.size());
        if (!driver.anyPlaying()) {
            playback.notices = driver.notices();
            return playback;
        }
    }
    // Every pass that began within the time but the last one also ended in it.
    if (loops.passesBegun() > 0) throw TooManyPasses(options.passes, loops.passesBegun() - 1);
    throw song::SongFormatError(0, "the song plays for more than two hours without ending or looping");
}

}  // namespace smpsforge::sound_driver
