#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace smpsforge {

// A whole conversion as the dialogue asks for it, field by field: what a
// user types, kept as the values it stands for. answerLines() writes it as
// the typed answers, in the order the stages ask their questions, so that a
// script changes a field instead of a line number. Nothing is checked
// against a module here: a channel, instrument or voice the module or the
// library does not have is written as it is, for the dialogue to judge.
struct ConversionSetup {
    // An FM or melodic PSG channel: the XM channel it plays, and the volume
    // and transposition its header entry carries (0..255, -127..128).
    struct Channel {
        int xmChannel = 1;
        int volume = 0;
        int transposition = 0;
    };
    // The PSG noise channel, the last PSG channel: its transposition is fixed.
    struct Noise {
        int xmChannel = 1;
        int volume = 0;
        std::vector<int> openHiHats;  // instruments that play the open hi-hat; the others close
    };
    enum class DacLayout { byInstrument, byNote };
    // One entry of a map: an XM instrument (or, for the DAC by note, an XM
    // note 1..96) and what it plays. Entries are typed in order; a later
    // one for the same instrument wins, as in the dialogue.
    struct MapEntry {
        int from = 1;
        int to = 0;
    };
    struct Drums {
        int xmChannel = 1;
        DacLayout layout = DacLayout::byInstrument;
        std::vector<MapEntry> samples;  // DAC samples from 129 (81h); the others play 129
    };

    std::string module;  // the name typed for "XM file to read"
    bool loop = true;
    std::optional<Drums> drums;
    std::vector<Channel> fm;   // FM 1, FM 2 ...
    std::vector<Channel> psg;  // the melodic PSG channels, PSG 1 ...
    std::optional<Noise> noise;
    // Asked only when there is an FM channel.
    std::string voiceLibrary;
    std::vector<int> voicePicks;      // library voices, in order: song voices 0, 1 ...
    std::vector<MapEntry> voiceMap;   // instrument -> song voice; the others play voice n - 1
    std::vector<MapEntry> psgVoices;  // instrument -> PSG voice; the others play voice 0
};

// What an answer line answers.
enum class Asked {
    moduleFile,
    loop,
    drumTrack,
    fmCount,
    psgCount,
    noiseUse,
    drumChannel,
    fmChannel,
    psgChannel,
    noiseChannel,
    voiceLibrary,
    addVoice,
    voicePick,
    anotherVoice,
    customVoices,
    customVoiceInstrument,
    customVoice,
    moreCustomVoices,
    dacLayout,
    mapDacSamples,
    dacSampleFrom,  // the instrument or the note
    dacSample,
    moreDacSamples,
    mapOpenHiHats,
    openHiHat,
    moreOpenHiHats,
    mapPsgVoices,
    psgVoiceInstrument,
    psgVoice,
    morePsgVoices,
    fmVolume,
    fmTransposition,
    psgVolume,
    psgTransposition,
    noiseVolume,
    keyWait,  // the Enter of "Press [ENTER]"
};

// One typed line and the question it answers, asked for the `occurrence`-th
// time in the run (from 1): the channel of FM k or PSG k, the k-th voice
// pick or map entry, 1 for the questions asked once.
struct AnswerLine {
    Asked question;
    int occurrence = 1;
    std::string text;
};

// The answers in the dialogue's order, ending with the Enter of the key
// wait. Numbers are decimal with a "-" where negative; a text that reads
// back otherwise (a comma, blanks at its ends) is put between double
// quotes, and one that cannot be typed at all (a line end, a double quote
// where it must be quoted) throws std::invalid_argument.
std::vector<AnswerLine> answerScript(const ConversionSetup& setup);
std::vector<std::string> answerLines(const ConversionSetup& setup);
// The same lines, each followed by "\n", as an answers file holds them.
std::string answerText(const ConversionSetup& setup);

// The position in answerLines(setup) of the answer to the `occurrence`-th
// asking of `question`; throws std::out_of_range when the setup never
// answers it.
std::size_t answerPosition(const ConversionSetup& setup, Asked question, int occurrence = 1);

}  // namespace smpsforge
