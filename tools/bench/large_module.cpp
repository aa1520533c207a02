#include "large_module.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "core/voice_record.h"
#include "xm_writer/xm_module.h"

namespace smpsforge::bench {
namespace {

using xm_writer::XmCell;
using xm_writer::XmModule;
using xm_writer::XmPattern;

constexpr int instrumentCount = 16;
constexpr int orderListEntries = 256;
constexpr int headerFields = 20;

constexpr std::uint8_t keyOff = xm_writer::keyOff;
constexpr std::uint8_t panning = xm_writer::effect::panning;
constexpr std::uint8_t vibrato = 0x04;
constexpr std::uint8_t volumeSlide = 0x0A;
constexpr std::uint8_t patternBreak = xm_writer::effect::patternBreak;

// Rows between two notes of a channel with a role. Together with the panning
// of every sixteenth note and a voice change every eighth pattern this keeps
// the nine tracks of the largest module well under 32768 bytes, and a drum
// note (which may last at most 127 rows) never lasts more than 63 rows,
// across a break or the loop jump too.
constexpr int noteSpacing = 32;
constexpr int pannedNoteEvery = 16;
constexpr int keyOffNoteEvery = 4;
constexpr int patternsPerVoice = 8;
constexpr int fmVoices = 3;
constexpr int drumInstruments = 4;

// A fixed pseudo-random number per cell, so that every run of the generator
// writes the same module.
std::uint64_t mix(std::uint64_t value) {
    value += 0x9E3779B97F4A7C15ULL;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ULL;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBULL;
    return value ^ (value >> 31);
}

std::uint64_t cellRandom(int pattern, int row, int channel) {
    return mix((static_cast<std::uint64_t>(pattern) << 32) |
               (static_cast<std::uint64_t>(row) << 16) | static_cast<std::uint64_t>(channel));
}

std::uint8_t bits(std::uint64_t random, int shift, int modulo) {
    return static_cast<std::uint8_t>((random >> shift) % static_cast<std::uint64_t>(modulo));
}

// Rows between notes keep a volume and an effect, so the packed data stays
// dense; neither makes a track byte without a note.
XmCell betweenNotes(std::uint64_t random) {
    return XmCell{0, 0, static_cast<std::uint8_t>(0x10 + bits(random, 8, 0x30)), volumeSlide,
                  bits(random, 16, 256)};
}

// A song that plays its patterns several times over would make tracks too
// long for the song file: there only FM 1 and the drums hold notes, and the
// other channels with a role rest throughout (a rest of 768 patterns is 2 KB
// of track).
bool holdsNotes(const ModuleSize& size, int channel) {
    if (size.songLength() <= size.patterns) return true;
    return channel == role_channel::firstFm || channel == role_channel::drums;
}

// A channel with a role: a note every `noteSpacing` rows, shifted per channel.
XmCell roleCell(int pattern, int row, int channel, std::uint64_t random) {
    const int offset = (channel * 3) % noteSpacing;
    const int noteIndex = row - offset;
    if (noteIndex < 0 || noteIndex % noteSpacing != 0) {
        // Some notes of PSG 2 are cut by a key-off halfway to the next.
        const bool keyOffRow = channel == role_channel::firstPsg + 1 && noteIndex >= 0 &&
                               noteIndex % (keyOffNoteEvery * noteSpacing) == noteSpacing / 2;
        if (keyOffRow) return XmCell{keyOff, 0, 0, 0, 0};
        return betweenNotes(random);
    }
    XmCell cell;
    cell.note = static_cast<std::uint8_t>(24 + bits(random, 8, 60));  // C-2 .. B-6
    if (channel == role_channel::drums) {
        // With one instrument per drum, every drum note names its instrument.
        cell.instrument = static_cast<std::uint8_t>(1 + bits(random, 20, drumInstruments));
    } else {
        cell.instrument = static_cast<std::uint8_t>(1 + (pattern / patternsPerVoice) % fmVoices);
    }
    if ((noteIndex / noteSpacing) % pannedNoteEvery == pannedNoteEvery - 1) {
        cell.effect = panning;
        cell.parameter = bits(random, 28, 256);
    }
    return cell;
}

// A channel without a role: something in every field, often panning.
XmCell denseCell(std::uint64_t random) {
    XmCell cell;
    cell.note =
        bits(random, 0, 16) == 0 ? keyOff : static_cast<std::uint8_t>(1 + bits(random, 4, 96));
    cell.instrument = static_cast<std::uint8_t>(1 + bits(random, 12, instrumentCount));
    if (bits(random, 16, 2) == 0)
        cell.volume = static_cast<std::uint8_t>(0x10 + bits(random, 20, 0x40));
    switch (bits(random, 28, 4)) {
        case 0: cell.effect = panning; break;
        case 1: cell.effect = volumeSlide; break;
        case 2: cell.effect = vibrato; break;
        default: break;
    }
    if (cell.effect != 0) cell.parameter = bits(random, 32, 256);
    return cell;
}

// Every fourth pattern breaks on its last channel somewhere in its last
// eighth of rows; the rows after the break are still in the file.
int breakRow(const ModuleSize& size, int pattern) {
    if (pattern % 4 != 3) return -1;
    return size.rows - 1 - (pattern / 4) % (size.rows / 8);
}

XmCell cellAt(const ModuleSize& size, int pattern, int row, int channel) {
    const std::uint64_t random = cellRandom(pattern, row, channel);
    if (channel <= role_channel::highest) {
        if (!holdsNotes(size, channel)) return betweenNotes(random);
        return roleCell(pattern, row, channel, random);
    }
    XmCell cell = denseCell(random);
    if (channel == size.channels && row == breakRow(size, pattern)) {
        cell.effect = patternBreak;
        cell.parameter = 0;
    }
    return cell;
}

// The pattern's cells; one cell in three with a note is written in the
// plain form (the note byte and the four other fields), the others as a flag
// byte and the fields set.
XmPattern patternOf(const ModuleSize& size, int pattern) {
    XmPattern cells(size.rows);
    if (size.empty) return cells;
    for (int row = 0; row < size.rows; ++row) {
        for (int channel = 1; channel <= size.channels; ++channel) {
            XmCell cell = cellAt(size, pattern, row, channel);
            cell.plain = cell.note != 0 && bits(cellRandom(pattern, row, channel), 40, 3) == 0;
            cells.at(row, channel) = cell;
        }
    }
    return cells;
}

}  // namespace

void ModuleSize::check() const {
    if (patterns < 1 || patterns > 256) throw std::invalid_argument("patterns must be 1..256");
    if (rows < (empty ? 1 : 64) || rows > 256) {
        throw std::invalid_argument(empty ? "rows must be 1..256" : "rows must be 64..256");
    }
    if (channels < role_channel::highest || channels > 256) {
        throw std::invalid_argument("channels must be 9..256");
    }
    if (positions != 0 && (positions < patterns || positions > 32767)) {
        throw std::invalid_argument("positions must be 0 or from the pattern count to 32767");
    }
}

Bytes largeModule(const ModuleSize& size) {
    size.check();
    XmModule module;
    module.name = "smpsforge benchmark";
    module.trackerName = "make_large_module";
    module.channels = size.channels;
    module.restart = size.patterns / 8;
    module.orders.clear();
    for (int position = 0; position < size.songLength(); ++position) {
        module.orders.push_back(static_cast<std::uint8_t>(position % size.patterns));
    }
    module.patterns.clear();
    for (int pattern = 0; pattern < size.patterns; ++pattern) {
        module.patterns.push_back(patternOf(size, pattern));
    }
    for (int number = 1; number <= instrumentCount; ++number) {
        module.instrumentNames.push_back("instrument " + std::to_string(number));
    }
    // The usual shapes go through the XM writer's checks; more channels
    // than 32 or a longer order list than 256 entries only the converter
    // takes (its header is then 20 bytes and the order list).
    if (size.channels <= 32 && size.songLength() <= orderListEntries) {
        return xm_writer::xmBytes(module);
    }
    module.headerSize = headerFields + std::max(size.songLength(), orderListEntries);
    return module.bytes();
}

Bytes voiceLibrary() {
    constexpr int voices = 8;
    constexpr int recordSize = static_cast<int>(voiceRecordSize);
    Bytes library;
    for (int voice = 0; voice < voices; ++voice) {
        for (int i = 0; i < recordSize; ++i) {
            library.push_back(static_cast<std::uint8_t>(
                mix(static_cast<std::uint64_t>(voice * recordSize + i)) & 0x7F));
        }
    }
    return library;
}

ConversionSetup conversionSetup() {
    ConversionSetup setup;
    setup.module = moduleFileName;
    // Each drum an instrument, on the default DAC samples.
    setup.drums =
        ConversionSetup::Drums{role_channel::drums, ConversionSetup::DacLayout::byInstrument, {}};
    for (int k = 0; k < role_channel::fmCount; ++k) {
        setup.fm.push_back({role_channel::firstFm + k, 16, 0});
    }
    setup.psg = {{role_channel::firstPsg, 4, 0}, {role_channel::firstPsg + 1, 4, 0}};
    // Every hi-hat closed.
    setup.noise = ConversionSetup::Noise{role_channel::noise, 2, {}};
    setup.voiceLibrary = voiceLibraryFileName;
    for (int voice = 0; voice < fmVoices; ++voice) setup.voicePicks.push_back(voice);
    return setup;
}

std::vector<std::string> conversionAnswers() { return answerLines(conversionSetup()); }

}  // namespace smpsforge::bench
