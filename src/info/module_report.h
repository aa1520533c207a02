#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "info/tracker_facts.h"
#include "platform/file.h"

namespace smpsforge::info {

// What one XM channel holds over the song, as the converter lays it out.
struct ChannelFacts {
    int channel = 0;
    int notes = 0;
    int lowestNote = 0;   // XM note numbers (1 = C-0); 0 without notes
    int highestNote = 0;
    std::map<int, int> instruments;  // instrument number -> cells naming it
    int keyOffs = 0;
    int shortNotes = 0;    // notes that last at most shortNoteRows rows
    int pans = 0;          // panning effects (8xx)
    int volumeCells = 0;   // cells with a volume column entry: not converted
    std::map<int, int> otherEffects;  // effect number -> cells: not converted
    bool looksLikeDrums = false;
    bool fitsMelodic = true;   // every note has an FM/PSG byte
    bool fitsDrums = true;     // no drum note longer than the DAC takes
};

// A note this short (rows to the next note, key-off or the song's end) is a
// hit rather than a tone.
inline constexpr int shortNoteRows = 4;

struct InstrumentFacts {
    int number = 0;
    std::string name;
    std::set<int> notes;     // XM notes played with it, on any channel
    std::set<int> channels;  // the channels that play it
};

// Where something happens: order position, pattern and row; channel 0 for
// the whole song, -1 for no position.
struct Warning {
    int channel = 0;
    int order = -1;
    int pattern = -1;
    int row = -1;
    std::string text;
};

// A channel setup in the converter's terms.
struct Setup {
    int drumChannel = 0;  // 0: no drum track
    std::vector<int> fmChannels;
    std::vector<int> psgChannels;         // the melodic PSG channels
    int noiseChannel = 0;                 // 0: no noise channel; else the last PSG channel
    std::vector<int> openHiHats;          // noise instruments that play the open hi-hat
    std::map<int, int> psgTransposition;  // PSG channel -> semitones
    std::vector<std::string> reasons;     // one line per XM channel
};

struct ModuleReport {
    std::string path;
    std::string name;
    std::string trackerName;
    int version = 0;
    int channelCount = 0;
    int patternCount = 0;
    int instrumentCount = 0;
    int songLength = 0;
    int restartPosition = 0;
    int defaultSpeed = 0;
    int defaultBpm = 0;
    std::int32_t songRows = 0;
    std::int32_t loopRow = 0;
    std::vector<int> orderTable;
    std::vector<ChannelFacts> channels;
    std::vector<InstrumentFacts> instruments;
    std::vector<Warning> warnings;
    Setup suggestion;
    // As the tracker plays the module; nothing where its playback cannot
    // read it (a warning says why).
    std::optional<TrackerFacts> tracker;
};

// Reads the module through the converter's own XM stages, its files kept in
// memory. A module the converter refuses or fails on is a ModuleError.
ModuleReport readModuleReport(const std::string& path, const Bytes& bytes);

class ModuleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The line that answers the converter's question for a file (the module,
// the voice library) with this name, whole: the name, between double quotes
// where it holds a comma or blanks at its ends. A ModuleError for a name no
// line gives.
std::string fileNameAnswer(const std::string& path);

// "C-4", "F#7": a note as trackers show it; "===" for the key-off.
std::string noteName(int note);
// What a tracker row lasts, in milliseconds, at this speed and BPM.
double trackerRowMilliseconds(int speed, int bpm);
// What a row of the song lasts in the driver: 6 frames at 60 Hz.
inline constexpr double songRowMilliseconds = 100.0;
// The song the dialogue converts: every song row, each of songRowMilliseconds.
double dialogueSongSeconds(const ModuleReport& report);

}  // namespace smpsforge::info
