#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run/conversion_setup.h"

// Large XM modules for measuring a conversion: every pattern full of packed
// cells, so that the file work of a run (one pattern-channel file per
// pattern and channel, one stream per channel) is as large as a module of
// that size can make it.
namespace smpsforge::bench {

using Bytes = std::vector<std::uint8_t>;

struct ModuleSize {
    int patterns = 256;
    int rows = 256;
    int channels = 32;
    // The song length; 0 for as many positions as patterns, each pattern
    // played once. A longer order list plays the patterns over again, in a
    // header made long enough to hold it.
    int positions = 0;
    // Every pattern empty (no cell set): the work is the order list and the
    // channel count alone, as in a module that plays one blank pattern over
    // and over.
    bool empty = false;

    int songLength() const { return positions == 0 ? patterns : positions; }
    // Throws std::invalid_argument when the converter or the answers below
    // cannot take it (1..256 patterns, 64..256 rows, 9..256 channels, at
    // least as many positions as patterns and at most 32767; an empty
    // module's patterns may have fewer rows, from 1).
    void check() const;
};

// The XM channels the answers give a role; every other channel is dense but
// converts to an empty track.
namespace role_channel {
inline constexpr int firstFm = 1;  // FM 1..5 on XM channels 1..5
inline constexpr int fmCount = 5;
inline constexpr int firstPsg = 6;  // PSG 1 and 2 on XM channels 6 and 7
inline constexpr int noise = 8;
inline constexpr int drums = 9;
inline constexpr int highest = drums;
}  // namespace role_channel

inline constexpr const char* moduleFileName = "large.xm";
inline constexpr const char* voiceLibraryFileName = "large.voices";
inline constexpr const char* songFileName = "large.bin";

// The module: song length and order list as long as the pattern count (or
// the positions asked for), restart position at an eighth of the pattern count (so the tracks have an intro), every
// fourth pattern shortened by a break near its end. Channels with a role
// hold a note every few rows and a volume and an effect on every other row,
// so that their tracks stay within the song file's 16-bit offsets; the
// other channels hold a note, instrument, volume and effect (often panning)
// on every row, in both forms of packed cell.
Bytes largeModule(const ModuleSize& size);

// A voice library of eight voices.
Bytes voiceLibrary();

// A whole conversion of the module: loop, drums, five FM and three PSG
// channels with noise, three voices, the default maps.
ConversionSetup conversionSetup();
// Its typed answers, one per line, the last one the empty line for
// "Press [ENTER]".
std::vector<std::string> conversionAnswers();

}  // namespace smpsforge::bench
