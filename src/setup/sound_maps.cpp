#include "setup/sound_maps.h"
#include "core/locations.h"
#include "core/step_scope.h"

#include <cstdint>
#include <functional>
#include <string>

namespace smpsforge {
namespace {

// A question with one line above it; a refused number shows both again.
Question entryQuestion(std::string line, std::string prompt) {
    return Question{{std::move(line)}, "", std::move(prompt)};
}

// The common loop of every map: ask a position and its value, set it, and go
// on while the user wants more. A later setting of a position overwrites.
void editMap(Dialogue& dialogue, ByteMap& map, const Question& positionQuestion,
             const std::function<std::uint8_t()>& askValue, std::string_view againPrompt) {
    do {
        const int position = dialogue.askNumberInRange(positionQuestion, 1, map.size());
        map.set(position, askValue());
    } while (dialogue.askYesNo(againPrompt));
}

std::function<std::uint8_t()> askDacSample(Dialogue& dialogue, std::string line) {
    return [&dialogue, question = entryQuestion(std::move(line),
                                                "(decimal, 129-xxx, high values may be invalid)")] {
        return static_cast<std::uint8_t>(
            dialogue.askNumberInRange(question, lowestDacSample, highestDacSample));
    };
}

// What the DAC sample map of a layout is asked by: its positions are the
// drum channel's instruments or its notes.
struct DrumMapTexts {
    int positions;
    const char* defaultLine;
    const char* mapQuestion;
    const char* positionLine;
    const char* positionPrompt;
    const char* sampleLine;
};

const DrumMapTexts byInstrumentTexts{
    instrumentCount,
    // Exactly 80 characters: the console wraps as the line ends, and no
    // empty line follows.
    "Every instrument in the XM drum channel is defaulted to DAC sample 129 (decimal)",
    "Do you wish to map instruments to different DAC samples (Y-N)",
    "Enter the XM instrument that should be mapped to another DAC sample",
    "(decimal, 1-256)",
    "Enter the DAC sample you want to use for this instrument",
};
const DrumMapTexts byNoteTexts{
    dacNoteCount,
    "Every note in the XM drum channel is defaulted to DAC sample 129 (decimal)",
    "Do you wish to map notes to different DAC samples (Y-N)",
    "Enter the XM note number that should be mapped to another DAC sample",
    "(decimal, 1-96)",
    "Enter the DAC sample you want to use for this note",
};

void mapDrumSamples(Run& run, const DrumMapTexts& texts) {
    Dialogue& dialogue = run.dialogue;
    ByteMap& map = run.state.dacSampleMap;
    map = ByteMap::filled(texts.positions, lowestDacSample);
    dialogue.printLine(texts.defaultLine);
    if (!dialogue.askYesNo(texts.mapQuestion)) return;
    editMap(dialogue, map, entryQuestion(texts.positionLine, texts.positionPrompt),
            askDacSample(dialogue, texts.sampleLine), "Do you want to assign other drums (Y/N)");
}

void mapDrums(Run& run) {
    Dialogue& dialogue = run.dialogue;
    const StepScope step(run.state.step, location::drums);
    dialogue.printLine("There is a DAC channel. How is it structured in the XM file?");
    dialogue.printLine("1. Each drum has an instrument");
    dialogue.printLine("2. All the drums are in the same instrument");
    run.state.dacLayout = dialogue.askChoice(Question::fixed("1-2"), {"1", "2"}) == "1"
                              ? DacLayout::byInstrument
                              : DacLayout::byNote;
    mapDrumSamples(run, run.state.dacLayout == DacLayout::byInstrument ? byInstrumentTexts
                                                                        : byNoteTexts);
}

void mapHiHats(Run& run) {
    Dialogue& dialogue = run.dialogue;
    ByteMap& map = run.state.hiHatMap;
    const StepScope step(run.state.step, location::hiHats);
    dialogue.printLine("There is a PSG noise channel. You can have open and close hi-hats on it.");
    map = ByteMap::filled(instrumentCount, closedHiHat);
    dialogue.printLine("Every instrument in the XM noise channel is defaulted to close hi-hat.");
    if (!dialogue.askYesNo("Do you wish to map instruments to the open hi-hat (Y-N)")) return;
    // Only the open hi-hat can be set: there is no way back to closed.
    editMap(dialogue, map,
            entryQuestion("Enter the XM instrument that should be mapped to the open hi-hat",
                          "(decimal, 1-256)"),
            [] { return openHiHat; }, "Do you want to assign more (Y/N)");
}

void mapPsgVoices(Run& run) {
    Dialogue& dialogue = run.dialogue;
    ByteMap& map = run.state.psgVoiceMap;
    const StepScope step(run.state.step, location::psgVoices);
    map = ByteMap::filled(instrumentCount, defaultPsgVoice);
    dialogue.printLine("Every instrument in the XM PSG channels is defaulted to PSG voice 0");
    if (!dialogue.askYesNo("Do you wish to map instruments to different PSG voices (Y-N)")) return;
    const Question voiceQuestion = entryQuestion(
        "Enter the PSG voice you want to use for this instrument",
        "(decimal, 0-255, high values are probably unused)");
    editMap(dialogue, map,
            entryQuestion("Enter the XM instrument that should be mapped to another PSG voice",
                          "(decimal, 1-256)"),
            [&] { return static_cast<std::uint8_t>(dialogue.askNumberInRange(voiceQuestion, 0, highestPsgVoice)); },
            "Do you want to assign other PSG voices (Y/N)");
}

}  // namespace

// Each map is a step of its own. Nothing here touches a file, and every
// wrong answer is asked again.
void buildSoundMaps(Run& run) {
    if (run.state.hasDrums) mapDrums(run);
    if (run.state.hasNoiseChannel) mapHiHats(run);
    if (run.state.melodicPsgCount() >= 1) mapPsgVoices(run);
}

}  // namespace smpsforge
