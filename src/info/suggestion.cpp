#include "info/suggestion.h"

#include <algorithm>
#include <cctype>

#include "sound_driver/driver_tables.h"

namespace smpsforge::info {
namespace {

constexpr int fmLimitWithDrums = 5;
constexpr int fmLimit = 6;
constexpr int psgLimit = 3;
// A PSG note byte sounds three octaves above the same byte on FM: this
// transposition plays it at the pitch the module writes.
constexpr int psgToFmPitch = -36;

constexpr std::uint8_t noteByte(int note) { return static_cast<std::uint8_t>(0x80 + note); }

bool namedLikeADrum(const std::string& name) {
    std::string lower;
    for (const char c : name) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    for (const char* word : {"kick", "snare", "drum", "bd", "sd", "perc", "tom", "clap"}) {
        if (lower.find(word) != std::string::npos) return true;
    }
    return false;
}

const InstrumentFacts* instrumentOf(const ModuleReport& report, int number) {
    for (const InstrumentFacts& each : report.instruments) {
        if (each.number == number) return &each;
    }
    return nullptr;
}

// Drums: instruments named like drums, or two or more instruments that
// each sound at no more than two pitches.
bool looksLikeDrums(const ModuleReport& report, const ChannelFacts& channel) {
    if (channel.notes == 0 || channel.instruments.empty()) return false;
    bool allNamed = true;
    bool fewPitches = channel.instruments.size() >= 2;
    for (const auto& [number, cells] : channel.instruments) {
        const InstrumentFacts* instrument = instrumentOf(report, number);
        if (instrument == nullptr || !namedLikeADrum(instrument->name)) allNamed = false;
        if (instrument == nullptr || instrument->notes.size() > 2) fewPitches = false;
    }
    return allNamed || fewPitches;
}

// The transposition at which every note of the channel lies in the driver's
// PSG table, the module's own pitch first; nothing when none fits.
std::optional<int> psgTranspositionFor(const ChannelFacts& channel) {
    for (const int semitones : {psgToFmPitch, 0}) {
        bool all = true;
        for (int note = channel.lowestNote; note <= channel.highestNote; ++note) {
            all = all && sound_driver::psgNoteInTable(noteByte(note),
                                                      static_cast<std::uint8_t>(semitones));
        }
        if (all) return semitones;
    }
    return std::nullopt;
}

std::string count(int n, const char* what) { return std::to_string(n) + " " + what; }

}  // namespace

Setup suggestSetup(ModuleReport& report) {
    Setup setup;
    std::vector<ChannelFacts*> byNotes;
    for (ChannelFacts& channel : report.channels) {
        channel.looksLikeDrums = looksLikeDrums(report, channel);
        byNotes.push_back(&channel);
    }
    std::stable_sort(byNotes.begin(), byNotes.end(),
                     [](const ChannelFacts* a, const ChannelFacts* b) { return a->notes > b->notes; });
    std::map<int, std::string> reasons;
    // Channels of instruments named like drums first, then the others.
    std::vector<ChannelFacts*> drumsFirst = byNotes;
    std::stable_partition(drumsFirst.begin(), drumsFirst.end(), [&](const ChannelFacts* channel) {
        return !channel->instruments.empty() &&
               std::all_of(channel->instruments.begin(), channel->instruments.end(),
                           [&](const auto& used) {
                               const InstrumentFacts* instrument = instrumentOf(report, used.first);
                               return instrument != nullptr && namedLikeADrum(instrument->name);
                           });
    });
    for (const ChannelFacts* channel : drumsFirst) {
        if (channel->looksLikeDrums && channel->fitsDrums && setup.drumChannel == 0) {
            setup.drumChannel = channel->channel;
            reasons[channel->channel] = "drums (DAC): it looks like drums and no note outlasts 127 rows";
        }
    }
    const int fmRoom = setup.drumChannel != 0 ? fmLimitWithDrums : fmLimit;
    for (const ChannelFacts* channel : byNotes) {
        const int c = channel->channel;
        if (c == setup.drumChannel) continue;
        if (channel->notes == 0) {
            reasons[c] = "not used: it plays no note";
        } else if (!channel->fitsMelodic) {
            reasons[c] = "not used: it has notes with no FM or PSG byte (B-7 and above)";
        } else if (static_cast<int>(setup.fmChannels.size()) < fmRoom) {
            setup.fmChannels.push_back(c);
            reasons[c] = "FM" + std::to_string(setup.fmChannels.size()) + ": " +
                         count(channel->notes, "notes") + ", " + noteName(channel->lowestNote) +
                         " to " + noteName(channel->highestNote);
        } else if (static_cast<int>(setup.psgChannels.size()) < psgLimit) {
            const std::optional<int> transposition = psgTranspositionFor(*channel);
            if (!transposition) {
                reasons[c] = "not used: the FM channels are taken and its notes leave the PSG range";
                continue;
            }
            setup.psgChannels.push_back(c);
            setup.psgTransposition[c] = *transposition;
            reasons[c] = "PSG" + std::to_string(setup.psgChannels.size()) + ": " +
                         count(channel->notes, "notes") + ", transposed by " +
                         std::to_string(*transposition) +
                         (*transposition == 0 ? " (it sounds three octaves higher)"
                                              : " (at the module's pitch)");
        } else {
            reasons[c] = "not used: the FM and PSG channels are taken by busier channels";
        }
    }
    for (const auto& [channel, reason] : reasons) {
        setup.reasons.push_back("channel " + std::to_string(channel) + ": " + reason);
    }
    return setup;
}

namespace {

// The DAC sample of the k-th drum instrument: kick, snare, then the timpani
// at its pitches, by name where the name says which.
int drumSample(const InstrumentFacts* instrument, std::size_t k) {
    static constexpr std::array<int, 7> samples = {0x81, 0x82, 0x83, 0x88, 0x89, 0x8A, 0x8B};
    if (instrument != nullptr) {
        std::string lower;
        for (const char c : instrument->name) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        if (lower.find("kick") != std::string::npos || lower.find("bd") != std::string::npos) return 0x81;
        if (lower.find("snare") != std::string::npos || lower.find("sd") != std::string::npos) return 0x82;
    }
    return samples[k % samples.size()];
}

void line(std::string& text, const std::string& answer) { text += answer + "\n"; }
void line(std::string& text, int answer) { line(text, std::to_string(answer)); }

const ChannelFacts& channelFacts(const ModuleReport& report, int channel) {
    return report.channels.at(static_cast<std::size_t>(channel - 1));
}

}  // namespace

std::string answersFor(const ModuleReport& report, const std::string& libraryPath,
                       int libraryVoices) {
    const Setup& setup = report.suggestion;
    const bool drums = setup.drumChannel != 0;
    std::string text;
    line(text, report.path);
    line(text, report.songRows > report.loopRow ? "Y" : "N");
    line(text, drums ? "Y" : "N");
    line(text, static_cast<int>(setup.fmChannels.size()));
    line(text, static_cast<int>(setup.psgChannels.size()));
    if (!setup.psgChannels.empty()) line(text, "N");
    if (drums) line(text, setup.drumChannel);
    for (const int c : setup.fmChannels) line(text, c);
    for (const int c : setup.psgChannels) line(text, c);
    if (!setup.fmChannels.empty()) {
        line(text, libraryPath);
        int highestInstrument = 1;
        for (const int c : setup.fmChannels) {
            const auto& used = channelFacts(report, c).instruments;
            if (!used.empty()) highestInstrument = std::max(highestInstrument, used.rbegin()->first);
        }
        if (libraryVoices > 0) {
            line(text, "Y");
            for (int n = 1; n <= highestInstrument; ++n) {
                line(text, (n - 1) % libraryVoices);
                line(text, n < highestInstrument ? "Y" : "N");
            }
        } else {
            line(text, "N");
        }
        line(text, "N");  // no custom replacements
    }
    if (drums) {
        line(text, "1");
        const auto& used = channelFacts(report, setup.drumChannel).instruments;
        if (used.empty()) {
            line(text, "N");
        } else {
            line(text, "Y");
            std::size_t k = 0;
            for (const auto& [number, cells] : used) {
                line(text, number);
                line(text, drumSample(instrumentOf(report, number), k));
                line(text, ++k < used.size() ? "Y" : "N");
            }
        }
    }
    if (!setup.psgChannels.empty()) line(text, "N");  // PSG voice 0 for every instrument
    for (std::size_t k = 0; k < setup.fmChannels.size(); ++k) {
        line(text, 8);  // volume: a little below the loudest
        line(text, 0);
    }
    for (const int c : setup.psgChannels) {
        line(text, 2);  // volume 0..15 without an envelope
        line(text, setup.psgTransposition.at(c));
    }
    line(text, "");
    return text;
}

}  // namespace smpsforge::info
