#include "tracker_route/track_levels.h"

#include <algorithm>
#include <cmath>

#include "core/voice_record.h"
#include "sound_driver/driver_tables.h"

namespace smpsforge::tracker_route {
namespace {

constexpr std::size_t algorithmByte = 0;
constexpr std::size_t firstTotalLevelByte = 21;
constexpr int operators = 4;
constexpr int totalLevelBits = 0x7F;

}  // namespace

LevelScale fmLevelScale(int headerVolume, int highestCarrierLevel) {
    return {fmDecibelsPerStep,
            std::max(quietestTotalLevel - headerVolume - highestCarrierLevel, 0)};
}

LevelScale psgLevelScale(int headerVolume) {
    return {psgDecibelsPerStep, std::max(quietestAttenuation - headerVolume, 0)};
}

int highestCarrierLevel(std::span<const std::uint8_t> songVoiceRecords,
                        std::span<const int> voices) {
    int highest = 0;
    const std::size_t records = songVoiceRecords.size() / voiceRecordSize;
    for (const int voice : voices) {
        if (voice < 0 || static_cast<std::size_t>(voice) >= records) continue;
        const auto record = songVoiceRecords.subspan(
            static_cast<std::size_t>(voice) * voiceRecordSize, voiceRecordSize);
        const int algorithm = record[algorithmByte] & 7;
        for (int op = 0; op < operators; ++op) {
            if (!sound_driver::isCarrier(algorithm, op)) continue;
            highest = std::max(highest, record[firstTotalLevelByte + static_cast<std::size_t>(op)] &
                                            totalLevelBits);
        }
    }
    return highest;
}

Level levelOf(float volume, const LevelScale& scale) {
    if (!(volume > 0.0f)) return {scale.quietest, false};
    const double decibels = -20.0 * std::log10(std::min(static_cast<double>(volume), 1.0));
    const auto steps = static_cast<int>(std::lround(decibels / scale.decibelsPerStep));
    if (steps > scale.quietest) return {scale.quietest, true};
    return {steps, false};
}

}  // namespace smpsforge::tracker_route
