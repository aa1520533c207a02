#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/byte_map.h"
#include "core/step_scope.h"
#include "platform/buffered_reader.h"

namespace smpsforge {

// The instrument numbers a map has a position for, and that the questions
// accept: 1..256.
inline constexpr int instrumentCount = 256;

// How the drums of the DAC channel are told apart in the module.
enum class DacLayout {
    byInstrument,  // each drum is an instrument of its own
    byNote,        // one instrument, whose notes select the drums
};

// The role an XM channel plays on the sound chip.
enum class ChannelRole : std::int16_t {
    unused = 0,
    fm = 1,
    dac = 2,
    psg = 3,    // melodic PSG
    noise = 4,  // PSG noise
};

// Every value that crosses stages. Filled strictly in stage order; from the
// track conversion on it is only read, but for the step.
// Tables the format indexes from 1 (channels, FM and PSG entries) are stored
// from index 0: entry k is element k - 1.
struct ConversionState {
    // Names and files.
    std::string inputFileName;
    std::string outputName;
    std::unique_ptr<BufferedReader> inputFile;

    // Module facts.
    std::int16_t songLength = 0;       // L
    std::int16_t restartPosition = 0;  // R
    std::int16_t channelCount = 0;     // N
    std::int16_t patternCount = 0;     // P
    std::vector<std::int16_t> orderTable;   // L entries, each 0..255
    std::vector<std::int16_t> patternRows;  // P entries

    // Song timing.
    bool songLoops = true;
    std::int32_t songRows = 0;
    std::int32_t loopRow = 0;

    // Channel setup.
    std::vector<ChannelRole> roleTable;  // XM channel c is roleTable[c - 1]
    bool hasDrums = false;  // a drum track, played on the DAC
    std::int16_t fmCount = 0;
    std::int16_t psgCount = 0;
    bool hasNoiseChannel = false;  // the last PSG channel is the noise channel
    std::int16_t drumChannel = 0;
    std::vector<std::int16_t> fmChannels;   // FM channel k is fmChannels[k - 1]
    std::vector<std::int16_t> psgChannels;  // PSG channel k is psgChannels[k - 1]

    // Voices and maps.
    // The number of the last song voice added, one less than the voices
    // the song carries: -1 once the voice stage starts, before any is added.
    std::int16_t songVoiceCount = 0;
    // The library as named and the library voice of each song voice, in
    // order: the answers as given, kept for the record of the run's setup.
    std::string voiceLibraryName;
    std::vector<std::int16_t> voicePicks;
    ByteMap instrumentVoiceMap;
    std::optional<DacLayout> dacLayout;  // asked only with drums
    ByteMap dacSampleMap;
    ByteMap hiHatMap;
    ByteMap psgVoiceMap;

    // The step a failure shown by the general error handler comes from.
    CurrentStep step;

    ChannelRole roleOf(int channel) const {
        return roleTable.at(static_cast<std::size_t>(channel - 1));
    }
    // With a noise channel, the PSG channels before it; all of them without.
    int melodicPsgCount() const { return hasNoiseChannel ? psgCount - 1 : psgCount; }
};

}  // namespace smpsforge
