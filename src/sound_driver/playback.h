#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "songfile/song_reader.h"
#include "sound_driver/chip_write.h"
#include "sound_driver/driver_data.h"

namespace smpsforge::sound_driver {

inline constexpr int framesPerSecond = 60;

struct PlayOptions {
    int passes = 2;                 // passes of the loop written after the intro
    std::uint32_t mutedTracks = 0;  // bit i: header entry i plays nothing
};

// A looping song whose passes asked for play for more than two hours.
class TooManyPasses : public song::SongFormatError {
public:
    TooManyPasses(int passesAsked, int passesThatFit);
    int passesAsked() const noexcept { return asked_; }
    // The most passes that end within two hours; 0 when not even the first does.
    int passesThatFit() const noexcept { return fitting_; }

private:
    int asked_;
    int fitting_;
};

// A song played from its load to its end: the writes of every frame, and
// for a song that loops the frame where its last pass begins.
struct Playback {
    std::vector<ChipWrite> writes;
    std::vector<std::size_t> frameEnds;  // writes of frame k end at frameEnds[k]
    std::size_t loadWriteCount = 0;      // frame 0 begins with the load writes
    std::optional<std::size_t> loopFrame;
    std::vector<std::string> notices;

    std::size_t frameCount() const { return frameEnds.size(); }
    std::span<const ChipWrite> frame(std::size_t k) const;
};

// Plays the song as the driver does. Frame 0 holds the load writes and then
// the first update. A song that stops ends with the frame in which its last
// track stops. A song that loops gets its intro and `passes` passes: a pass
// runs from one arrival of the track that reaches its loop start last to
// its next arrival, and the file's loop point is the start of the last pass,
// where the driver's state repeats from pass to pass. A song that runs for
// more than two hours without either is a song::SongFormatError; one that
// loops but whose passes run past two hours is a TooManyPasses.
Playback playSong(const song::SongImage& song, const DriverData& data, const PlayOptions& options);

}  // namespace smpsforge::sound_driver
