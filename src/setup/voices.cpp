#include "setup/voices.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "console/number_forms.h"
#include "core/failure.h"
#include "core/locations.h"
#include "core/step_scope.h"
#include "core/temp_names.h"
#include "core/voice_record.h"

namespace smpsforge {
namespace {

// The library's voices: its length over the size of a record, a real number
// when the length is not a multiple of it. In hundredths it is exact: 100
// is a multiple of the record size.
static_assert(100 % voiceRecordSize == 0);
struct VoiceLibrary {
    File file;
    std::uint64_t length;

    long long countInHundredths() const {
        return static_cast<long long>(length) * (100 / voiceRecordSize);
    }
    std::uint64_t wholeVoices() const { return length / voiceRecordSize; }
};

std::string askLibraryName(Run& run) {
    const StepScope step(run.state.step, location::libraryQuestion);
    run.state.songVoiceCount = -1;
    const std::string name = run.dialogue.askText("What is the voice library");

    run.files.requireGiven(name, "The voice library doesn't exist");

    // The song voice file is created empty before the library is read, so a
    // library that is that very file (through any spelling, path or link)
    // would be emptied. Refuse it while the user's file is still whole.
    if (run.files.sameFile(name, songVoiceFileName())) {
        throw Refusal("The voice library can't be the song voice file " + songVoiceFileName());
    }
    // Nor the song file, which the song replaces at the end.
    if (run.files.sameFile(name, run.state.outputName)) {
        throw Refusal("The voice library can't be the song file " + run.state.outputName);
    }
    return name;
}

void showVoiceCount(Dialogue& dialogue, const VoiceLibrary& library) {
    dialogue.printLine("There are" + printedRealNumber(library.countInHundredths()) +
                       "voices in the library");
}

void addSongVoice(Run& run, const VoiceLibrary& library, File& songVoices) {
    ConversionState& state = run.state;
    // The highest voice number is shown as the count less one, fraction and
    // all ("(0-1.4)"); only numbers whose whole record lies in the library
    // are accepted. Answers are 16-bit, so a larger library offers 0..32767.
    const std::string range = realNumberDigits(library.countInHundredths() - 100);
    const long long lastWhole =
        std::min<long long>(static_cast<long long>(library.wholeVoices()) - 1, INT16_MAX);
    const std::int16_t pick = run.dialogue.askNumberInRange(
        Question::withLeadIn("Pick the voice you want (0-" + range + ")"), 0,
        static_cast<int>(lastWhole));

    const Bytes record = library.file.readAt(static_cast<std::uint64_t>(pick) * voiceRecordSize,
                                             voiceRecordSize);
    songVoices.write(record);
    if (state.songVoiceCount == INT16_MAX) {
        throw Failure(error_code::overflow, "more song voices than a 16-bit count holds");
    }
    ++state.songVoiceCount;
    state.voicePicks.push_back(pick);
    run.dialogue.printLine("Voice" + printedNumber(pick) + "from the library added as voice" +
                           printedNumber(state.songVoiceCount) + "in the song");
}

void pickVoices(Run& run, const VoiceLibrary& library, File& songVoices) {
    Dialogue& dialogue = run.dialogue;
    if (!dialogue.askYesNo("Add a voice to the song (Y-N)")) return;
    // A library shorter than one record offers no number a pick could take;
    // say so rather than ask a question no answer satisfies.
    if (library.wholeVoices() == 0) {
        dialogue.printLine("There is no whole voice in the library to pick");
        return;
    }
    const StepScope step(run.state.step, location::voicePicks);
    do {
        addSongVoice(run, library, songVoices);
    } while (dialogue.askYesNo("Add another voice (Y-N)"));
}

// By default XM instrument n plays song voice n - 1.
ByteMap defaultInstrumentVoiceMap() {
    ByteMap map = ByteMap::filled(instrumentCount, 0);
    for (int n = 1; n <= instrumentCount; ++n) map.set(n, static_cast<std::uint8_t>(n - 1));
    return map;
}

void buildInstrumentVoiceMap(Run& run) {
    ConversionState& state = run.state;
    Dialogue& dialogue = run.dialogue;
    const StepScope step(state.step, location::voiceMap);
    state.instrumentVoiceMap = defaultInstrumentVoiceMap();

    dialogue.printLine("Instrument (n) in the XM is replaced by voice (n-1) by default in the FM");
    dialogue.printPiece("channels. ");
    if (!dialogue.askYesNo("Do you want to set custom replacements (Y/N)")) return;

    const Question instrumentQuestion{
        {"Enter the number of the XM instrument that should get a custom voice"}, "",
        "(decimal, 1-256)"};
    const Question voiceQuestion{
        {"Enter the voice number you want to use for this instrument"}, "", "(decimal, 0-255)"};
    do {
        const int instrument = dialogue.askNumberInRange(instrumentQuestion, 1, instrumentCount);
        const int voice = dialogue.askNumberInRange(voiceQuestion, 0, highestMappedVoice);
        state.instrumentVoiceMap.set(instrument, static_cast<std::uint8_t>(voice));
    } while (dialogue.askYesNo("Do you want to replace other instruments (Y/N)"));
}

}  // namespace

void chooseVoices(Run& run) {
    const std::string libraryName = askLibraryName(run);
    run.state.voiceLibraryName = libraryName;

    const StepScope filesStep(run.state.step, location::voiceFiles);
    VoiceLibrary library{run.files.openGiven(libraryName), 0};
    run.files.protect(libraryName, "the voice library");
    library.length = library.file.length();
    File songVoices = run.files.create(songVoiceFileName());
    showVoiceCount(run.dialogue, library);

    pickVoices(run, library, songVoices);

    const StepScope closingStep(run.state.step, location::voiceFilesClosed);
    songVoices.close();
    library.file.close();

    buildInstrumentVoiceMap(run);
}

}  // namespace smpsforge
