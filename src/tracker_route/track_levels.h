#pragma once

#include <cstdint>
#include <span>

#include "stage/conversion_state.h"

// A channel's volume as the sound driver can write it: the tracker's linear
// volume (0..1) in decibels, as steps of the track's volume added to the
// volume of its header entry (0 keeps that volume, more is quieter).
namespace smpsforge::tracker_route {

// What one step is worth: a carrier's TL step on FM, an attenuation step
// on the PSG.
inline constexpr double fmDecibelsPerStep = 0.75;
inline constexpr double psgDecibelsPerStep = 2.0;
// The quietest sums the driver writes right: a carrier's TL and the track
// volume up to 7Fh (beyond, E6h wraps or writes nothing); the PSG volume up
// to 0Fh (beyond, the driver writes a corrupt command).
inline constexpr int quietestTotalLevel = 0x7F;
inline constexpr int quietestAttenuation = 0x0F;

// A change of the volume this large is written at once within a note,
// however close to the one before (see writeRouteTrack).
inline constexpr double jumpDecibels = 6.0;

struct LevelScale {
    double decibelsPerStep = fmDecibelsPerStep;
    int quietest = 0;  // the most steps the track can take

    // The steps nearest so many decibels, one at least: jumpDecibels are 8
    // on FM, 3 on the PSG.
    int stepsOf(double decibels) const {
        const int steps = static_cast<int>(decibels / decibelsPerStep + 0.5);
        return steps < 1 ? 1 : steps;
    }
};

// The scale of an FM track: its steps stop where the loudest carrier's TL
// (the highest, of the voices it may select) and its volume reach 7Fh.
LevelScale fmLevelScale(int headerVolume, int highestCarrierLevel);
// The scale of a PSG or noise track.
LevelScale psgLevelScale(int headerVolume);

// The highest carrier TL of the voices `voices` (song voice numbers) that
// the song's voice records hold; 0 when it holds none of them.
int highestCarrierLevel(std::span<const std::uint8_t> songVoiceRecords,
                        std::span<const int> voices);

// The steps of a linear volume: silence (0) takes the quietest; so does a
// volume quieter than the track can go, which counts as clamped.
struct Level {
    int steps = 0;
    bool clamped = false;
};
Level levelOf(float volume, const LevelScale& scale);

}  // namespace smpsforge::tracker_route
