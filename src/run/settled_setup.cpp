#include "run/settled_setup.h"

#include "setup/sound_maps.h"
#include "songfile/song_header.h"
#include "songfile/song_reader.h"

namespace smpsforge {
namespace {

using MapEntry = ConversionSetup::MapEntry;

// The positions of a map whose byte is not the one the map starts with at
// that position.
template <typename Default>
std::vector<MapEntry> changedEntries(const ByteMap& map, Default byDefault) {
    std::vector<MapEntry> entries;
    for (int position = 1; position <= map.size(); ++position) {
        if (map.at(position) != byDefault(position)) entries.push_back({position, map.at(position)});
    }
    return entries;
}

ConversionSetup::Channel melodic(int xmChannel, const song::TrackEntry& entry) {
    return {xmChannel, entry.volume, song_layout::transpositionSemitones(entry.transposition)};
}

}  // namespace

ConversionSetup settledSetup(const ConversionState& state, const Bytes& song) {
    const song::SongImage image = song::readSong(song);
    std::vector<const song::TrackEntry*> fmEntries;
    std::vector<const song::TrackEntry*> psgEntries;
    for (const song::TrackEntry& entry : image.tracks) {
        if (entry.slot == song::Slot::fm) fmEntries.push_back(&entry);
        if (entry.slot == song::Slot::psg) psgEntries.push_back(&entry);
    }

    ConversionSetup setup;
    setup.module = state.inputFileName;
    setup.loop = state.songLoops;
    if (state.hasDrums) {
        ConversionSetup::Drums drums;
        drums.xmChannel = state.drumChannel;
        drums.layout = state.dacLayout == DacLayout::byNote ? ConversionSetup::DacLayout::byNote
                                                            : ConversionSetup::DacLayout::byInstrument;
        drums.samples = changedEntries(state.dacSampleMap, [](int) { return std::uint8_t{lowestDacSample}; });
        setup.drums = drums;
    }
    for (std::size_t k = 0; k < state.fmChannels.size(); ++k) {
        setup.fm.push_back(melodic(state.fmChannels[k], *fmEntries.at(k)));
    }
    for (int k = 1; k <= state.melodicPsgCount(); ++k) {
        const std::size_t at = static_cast<std::size_t>(k - 1);
        setup.psg.push_back(melodic(state.psgChannels[at], *psgEntries.at(at)));
    }
    if (state.hasNoiseChannel) {
        ConversionSetup::Noise noise;
        noise.xmChannel = state.psgChannels.back();
        noise.volume = psgEntries.at(psgEntries.size() - 1)->volume;
        // Only the open hi-hat can be set.
        for (const MapEntry& entry : changedEntries(state.hiHatMap, [](int) { return closedHiHat; })) {
            noise.openHiHats.push_back(entry.from);
        }
        setup.noise = noise;
    }
    if (state.fmCount >= 1) {
        setup.voiceLibrary = state.voiceLibraryName;
        setup.voicePicks.assign(state.voicePicks.begin(), state.voicePicks.end());
        setup.voiceMap = changedEntries(state.instrumentVoiceMap,
                                        [](int n) { return static_cast<std::uint8_t>(n - 1); });
    }
    if (state.melodicPsgCount() >= 1) {
        setup.psgVoices = changedEntries(state.psgVoiceMap, [](int) { return defaultPsgVoice; });
    }
    return setup;
}

}  // namespace smpsforge
