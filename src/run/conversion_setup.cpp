#include "run/conversion_setup.h"

#include <map>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "console/answers.h"

namespace smpsforge {
namespace {

// A text answer as it must be typed for the dialogue to read it back unchanged.
std::string typedText(const std::string& text) {
    if (const std::optional<std::string> typed = typedTextAnswer(text)) return *typed;
    throw std::invalid_argument("\"" + text + "\" cannot be typed as one answer");
}

// Collects the lines, counting how often each question has been asked.
class ScriptWriter {
public:
    void text(Asked question, const std::string& answer) { add(question, typedText(answer)); }
    void number(Asked question, int answer) { add(question, std::to_string(answer)); }
    void yesNo(Asked question, bool yes) { add(question, yes ? "Y" : "N"); }
    void keyWait() { add(Asked::keyWait, ""); }

    // A "do you want to ..." question, then each entry followed by the
    // question whether another one comes.
    template <typename Entry, typename WriteEntry>
    void entries(Asked first, Asked another, const std::vector<Entry>& all, WriteEntry writeEntry) {
        yesNo(first, !all.empty());
        for (std::size_t k = 0; k < all.size(); ++k) {
            writeEntry(all[k]);
            yesNo(another, k + 1 < all.size());
        }
    }

    std::vector<AnswerLine> lines() && { return std::move(lines_); }

private:
    void add(Asked question, std::string answer) {
        lines_.push_back({question, ++asked_[question], std::move(answer)});
    }

    std::map<Asked, int> asked_;
    std::vector<AnswerLine> lines_;
};

int psgCount(const ConversionSetup& setup) {
    return static_cast<int>(setup.psg.size()) + (setup.noise ? 1 : 0);
}

void writeChannelRoles(ScriptWriter& script, const ConversionSetup& setup) {
    script.yesNo(Asked::drumTrack, setup.drums.has_value());
    script.number(Asked::fmCount, static_cast<int>(setup.fm.size()));
    script.number(Asked::psgCount, psgCount(setup));
    if (psgCount(setup) > 0) script.yesNo(Asked::noiseUse, setup.noise.has_value());
    if (setup.drums) script.number(Asked::drumChannel, setup.drums->xmChannel);
    for (const auto& channel : setup.fm) script.number(Asked::fmChannel, channel.xmChannel);
    for (const auto& channel : setup.psg) script.number(Asked::psgChannel, channel.xmChannel);
    if (setup.noise) script.number(Asked::noiseChannel, setup.noise->xmChannel);
}

void writeVoices(ScriptWriter& script, const ConversionSetup& setup) {
    script.text(Asked::voiceLibrary, setup.voiceLibrary);
    script.entries(Asked::addVoice, Asked::anotherVoice, setup.voicePicks,
                   [&](int pick) { script.number(Asked::voicePick, pick); });
    script.entries(Asked::customVoices, Asked::moreCustomVoices, setup.voiceMap,
                   [&](const ConversionSetup::MapEntry& entry) {
                       script.number(Asked::customVoiceInstrument, entry.from);
                       script.number(Asked::customVoice, entry.to);
                   });
}

void writeSoundMaps(ScriptWriter& script, const ConversionSetup& setup) {
    if (setup.drums) {
        const bool byNote = setup.drums->layout == ConversionSetup::DacLayout::byNote;
        script.text(Asked::dacLayout, byNote ? "2" : "1");
        script.entries(Asked::mapDacSamples, Asked::moreDacSamples, setup.drums->samples,
                       [&](const ConversionSetup::MapEntry& entry) {
                           script.number(Asked::dacSampleFrom, entry.from);
                           script.number(Asked::dacSample, entry.to);
                       });
    }
    if (setup.noise) {
        script.entries(Asked::mapOpenHiHats, Asked::moreOpenHiHats, setup.noise->openHiHats,
                       [&](int instrument) { script.number(Asked::openHiHat, instrument); });
    }
    if (!setup.psg.empty()) {
        script.entries(Asked::mapPsgVoices, Asked::morePsgVoices, setup.psgVoices,
                       [&](const ConversionSetup::MapEntry& entry) {
                           script.number(Asked::psgVoiceInstrument, entry.from);
                           script.number(Asked::psgVoice, entry.to);
                       });
    }
}

void writeChannelSettings(ScriptWriter& script, const ConversionSetup& setup) {
    for (const auto& channel : setup.fm) {
        script.number(Asked::fmVolume, channel.volume);
        script.number(Asked::fmTransposition, channel.transposition);
    }
    for (const auto& channel : setup.psg) {
        script.number(Asked::psgVolume, channel.volume);
        script.number(Asked::psgTransposition, channel.transposition);
    }
    if (setup.noise) script.number(Asked::noiseVolume, setup.noise->volume);
}

}  // namespace

std::vector<AnswerLine> answerScript(const ConversionSetup& setup) {
    ScriptWriter script;
    script.text(Asked::moduleFile, setup.module);
    script.yesNo(Asked::loop, setup.loop);
    writeChannelRoles(script, setup);
    if (!setup.fm.empty()) writeVoices(script, setup);
    writeSoundMaps(script, setup);
    writeChannelSettings(script, setup);
    script.keyWait();
    return std::move(script).lines();
}

std::vector<std::string> answerLines(const ConversionSetup& setup) {
    std::vector<std::string> lines;
    for (AnswerLine& line : answerScript(setup)) lines.push_back(std::move(line.text));
    return lines;
}

std::string answerText(const ConversionSetup& setup) {
    std::string text;
    for (const std::string& line : answerLines(setup)) text += line + "\n";
    return text;
}

std::size_t answerPosition(const ConversionSetup& setup, Asked question, int occurrence) {
    const std::vector<AnswerLine> script = answerScript(setup);
    for (std::size_t k = 0; k < script.size(); ++k) {
        if (script[k].question == question && script[k].occurrence == occurrence) return k;
    }
    throw std::out_of_range("the setup does not answer that question that often");
}

}  // namespace smpsforge
