// A conversion's setup written as the dialogue's answers: the whole run, on
// the scripted console, takes every line exactly once,
// each at the question the setup means it for, and the song carries the
// channels, volumes, transpositions and voices the setup names.
#include "run/conversion_setup.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "run/run_converter.h"
#include "support/screen_exchanges.h"
#include "support/scripted_console.h"
#include "support/temp_dir.h"
#include "support/xm_writer.h"

namespace smpsforge {
namespace {

using testing::Bytes;
using testing::Exchange;
using testing::exchangesOn;
using testing::ScriptedConsole;
using testing::XmModule;
using testing::XmPattern;
using Form = ConversionSetup;
using Layout = ConversionSetup::DacLayout;

constexpr int moduleChannels = 8;
constexpr int libraryVoices = 3;
constexpr std::size_t voiceRecordSize = 25;

// Eight channels, each with a note of its own instrument in an intro of 4
// rows and a looped pattern of 4 rows.
XmModule eightChannelSong() {
    XmModule module;
    module.channels = moduleChannels;
    module.orders = {0, 1};
    module.restart = 1;
    XmPattern intro(4);
    XmPattern loop(4);
    for (int channel = 1; channel <= moduleChannels; ++channel) {
        const auto instrument = static_cast<std::uint8_t>(channel);
        intro.note(0, channel, static_cast<std::uint8_t>(48 + channel), instrument);
        loop.note(2, channel, static_cast<std::uint8_t>(36 + channel), instrument);
    }
    module.patterns = {intro, loop};
    return module;
}

Bytes threeVoiceLibrary() {
    Bytes library(libraryVoices * voiceRecordSize);
    for (std::size_t i = 0; i < library.size(); ++i) library[i] = static_cast<std::uint8_t>(i);
    return library;
}

std::string channelRange() { return "(1-" + std::to_string(moduleChannels) + ")"; }

// The question each line is meant for, as the dialogue words it.
std::string questionFor(const AnswerLine& line, const Form& setup) {
    const std::string k = std::to_string(line.occurrence);
    const bool byNote = setup.drums && setup.drums->layout == Layout::byNote;
    const std::string transpose = " by X semitones (decimal, -127..0..+128)";
    switch (line.question) {
        case Asked::moduleFile: return "XM file to read";
        case Asked::loop: return "Do you want this song to loop (Y/N)";
        case Asked::drumTrack: return "Do you have a drum track (Y-N)";
        case Asked::fmCount:
            return setup.drums ? "How many FM channels (0-5)" : "How many FM channels (0-6)";
        case Asked::psgCount: return "How many PSG channels (0-3)";
        case Asked::noiseUse:
            return "Is PSG" + std::to_string(setup.psg.size() + (setup.noise ? 1 : 0)) +
                   " used as noise (Y-N)";
        case Asked::drumChannel: return "What channel in the XM is the drums " + channelRange();
        case Asked::fmChannel: return "What channel in the XM is FM " + k + " " + channelRange();
        case Asked::psgChannel: return "What channel in the XM is PSG " + k + " " + channelRange();
        case Asked::noiseChannel:
            return "What channel in the XM is the noise PSG " + channelRange();
        case Asked::voiceLibrary: return "What is the voice library";
        case Asked::addVoice: return "Add a voice to the song (Y-N)";
        case Asked::voicePick:
            return "Pick the voice you want (0-" + std::to_string(libraryVoices - 1) + ")";
        case Asked::anotherVoice: return "Add another voice (Y-N)";
        case Asked::customVoices: return "channels. Do you want to set custom replacements (Y/N)";
        case Asked::customVoiceInstrument: return "(decimal, 1-256)";
        case Asked::customVoice: return "(decimal, 0-255)";
        case Asked::moreCustomVoices: return "Do you want to replace other instruments (Y/N)";
        case Asked::dacLayout: return "1-2";
        case Asked::mapDacSamples:
            return byNote ? "Do you wish to map notes to different DAC samples (Y-N)"
                          : "Do you wish to map instruments to different DAC samples (Y-N)";
        case Asked::dacSampleFrom: return byNote ? "(decimal, 1-96)" : "(decimal, 1-256)";
        case Asked::dacSample: return "(decimal, 129-xxx, high values may be invalid)";
        case Asked::moreDacSamples: return "Do you want to assign other drums (Y/N)";
        case Asked::mapOpenHiHats: return "Do you wish to map instruments to the open hi-hat (Y-N)";
        case Asked::openHiHat: return "(decimal, 1-256)";
        case Asked::moreOpenHiHats: return "Do you want to assign more (Y/N)";
        case Asked::mapPsgVoices:
            return "Do you wish to map instruments to different PSG voices (Y-N)";
        case Asked::psgVoiceInstrument: return "(decimal, 1-256)";
        case Asked::psgVoice: return "(decimal, 0-255, high values are probably unused)";
        case Asked::morePsgVoices: return "Do you want to assign other PSG voices (Y/N)";
        case Asked::fmVolume: return "Volume for FM" + k + " (decimal, 0-255)";
        case Asked::fmTransposition: return "Transpose FM" + k + transpose;
        case Asked::psgVolume: return "Volume for PSG" + k + " (decimal, 0-255)";
        case Asked::psgTransposition: return "Transpose PSG" + k + transpose;
        case Asked::noiseVolume: return "Volume for the PSG noise (decimal, 0-255)";
        case Asked::keyWait: break;
    }
    ADD_FAILURE() << "the key wait has no question";
    return {};
}

// The transposition byte of a header entry: a negative number wraps.
std::uint8_t transpositionByte(int semitones) {
    return static_cast<std::uint8_t>(semitones & 0xFF);
}

std::size_t be16At(const Bytes& bytes, std::size_t offset) {
    return static_cast<std::size_t>(bytes.at(offset)) << 8 | bytes.at(offset + 1);
}

// The song header's counts and each FM and PSG entry's transposition and
// volume, and the voice table, as the setup asks for them.
void expectSongOf(const Form& setup, const Bytes& song) {
    const std::size_t fmCount = setup.fm.size();
    const std::size_t psgCount = setup.psg.size() + (setup.noise ? 1 : 0);
    ASSERT_GE(song.size(), 10 + 4 * fmCount + 6 * psgCount);
    EXPECT_EQ(song[2], fmCount + 1) << "the DAC counts among the FM channels";
    EXPECT_EQ(song[3], psgCount);
    for (std::size_t i = 1; i <= fmCount; ++i) {
        const std::size_t entry = 4 * i + 6;
        EXPECT_EQ(song[entry + 2], transpositionByte(setup.fm[i - 1].transposition)) << "FM " << i;
        EXPECT_EQ(song[entry + 3], setup.fm[i - 1].volume) << "FM " << i;
    }
    for (std::size_t j = 1; j <= psgCount; ++j) {
        const std::size_t entry = 4 * fmCount + 6 * j + 4;
        const bool noise = j > setup.psg.size();
        EXPECT_EQ(song[entry + 2], noise ? 0x23 : transpositionByte(setup.psg[j - 1].transposition))
            << "PSG " << j;
        EXPECT_EQ(song[entry + 3], noise ? setup.noise->volume : setup.psg[j - 1].volume)
            << "PSG " << j;
    }
    const Bytes library = threeVoiceLibrary();
    Bytes voices;
    for (const int pick : setup.voicePicks) {
        const auto record = library.begin() + static_cast<std::ptrdiff_t>(voiceRecordSize) * pick;
        voices.insert(voices.end(), record, record + static_cast<std::ptrdiff_t>(voiceRecordSize));
    }
    const auto voiceTable = song.begin() + static_cast<std::ptrdiff_t>(be16At(song, 0));
    EXPECT_EQ(Bytes(voiceTable, song.end()), voices);
}

// A setup of the module "song.xm" and the library "voices.lib" (typed only
// with FM channels), changed by `change`.
template <typename Change>
Form named(Change change) {
    Form setup;
    setup.module = "song.xm";
    setup.voiceLibrary = "voices.lib";
    change(setup);
    return setup;
}

struct SetupCase {
    const char* what;
    Form setup;
};

// Every branch of the dialogue: with and without each kind of channel,
// each map empty and with entries, one and several channels of a kind.
std::vector<SetupCase> setupCases() {
    return {
        {"no channel used, no loop", named([](Form& s) { s.loop = false; })},
        {"drums by instrument with samples, melodic PSG with custom voices",
         named([](Form& s) {
             s.drums = Form::Drums{8, Layout::byInstrument, {{3, 130}, {8, 0xDF}, {3, 129}}};
             s.psg = {{2, 15, -12}};
             s.psgVoices = {{2, 5}, {7, 255}};
         })},
        {"drums by note with samples, the noise alone with open hi-hats",
         named([](Form& s) {
             s.drums = Form::Drums{1, Layout::byNote, {{96, 140}, {1, 129}}};
             s.noise = Form::Noise{4, 7, {4, 256}};
         })},
        {"six FM without drums, custom voices, three melodic PSG",
         named([](Form& s) {
             s.fm = {{1, 0, 0}, {2, 255, -127}, {3, 10, 128}, {3, 20, -1}, {5, 1, 12}, {6, 2, 0}};
             s.psg = {{7, 3, -12}, {8, 0, 0}, {7, 15, 24}};
             s.voicePicks = {2, 0, 2};
             s.voiceMap = {{1, 2}, {256, 0}, {1, 1}};
         })},
        {"five FM with default drums, two PSG and the noise, no voice picked",
         named([](Form& s) {
             s.drums = Form::Drums{7, Layout::byInstrument, {}};
             s.fm = {{1, 4, 0}, {2, 4, 0}, {3, 4, 0}, {4, 4, 0}, {5, 4, 0}};
             s.psg = {{6, 2, 0}, {6, 3, 5}};
             s.noise = Form::Noise{8, 1, {}};
             s.psgVoices = {{6, 1}};
         })},
        {"one FM with a picked voice, the noise with default hi-hats",
         named([](Form& s) {
             s.fm = {{1, 9, -3}};
             s.noise = Form::Noise{2, 0, {}};
             s.voicePicks = {1};
         })},
        {"names that must be typed between double quotes",
         named([](Form& s) {
             s.module = " a, b.xm";
             s.fm = {{1, 0, 0}};
             s.voiceLibrary = "voices, lib ";
         })},
    };
}

TEST(ConversionSetupScript, TheDialogueTakesEveryLineOnceAtItsQuestion) {
    const Bytes module = eightChannelSong().bytes();
    for (const SetupCase& c : setupCases()) {
        SCOPED_TRACE(c.what);
        const std::vector<AnswerLine> script = answerScript(c.setup);
        ASSERT_EQ(script.back().question, Asked::keyWait);
        std::vector<Exchange> expected;
        for (std::size_t k = 0; k + 1 < script.size(); ++k) {
            expected.push_back({questionFor(script[k], c.setup), script[k].text});
        }

        const testing::InTempDir dir;
        testing::writeFile(c.setup.module, module);
        if (!c.setup.fm.empty()) testing::writeFile(c.setup.voiceLibrary, threeVoiceLibrary());
        ScriptedConsole console(answerLines(c.setup));
        EXPECT_EQ(runConverter(console), 0);

        EXPECT_EQ(console.answersLeft(), 0u) << "the key wait takes the last line";
        EXPECT_EQ(exchangesOn(console.screen()), expected);
        EXPECT_EQ(console.screen().find("Redo from start"), std::string::npos);
        const std::string songName = outputNameFor(c.setup.module);
        ASSERT_TRUE(
            console.screen().ends_with(songName + " created successfully!\nPress [ENTER]\n"))
            << console.screen();
        expectSongOf(c.setup, testing::readFile(songName));
    }
}

TEST(ConversionSetupScript, TheTextFormIsEveryLineWithItsLineEnd) {
    const Form setup = named([](Form& s) {
        s.fm = {{2, 8, -12}};
        s.voicePicks = {0};
    });
    EXPECT_EQ(answerText(setup),
              "song.xm\nY\nN\n1\n0\n2\nvoices.lib\nY\n0\nN\nN\n8\n-12\n\n");
}

TEST(ConversionSetupScript, APositionIsTheLineOfThatAskingOfTheQuestion) {
    const Form setup = named([](Form& s) {
        s.fm = {{1, 10, 0}, {2, 20, 0}};
        s.voicePicks = {0, 1};
    });
    const std::vector<std::string> lines = answerLines(setup);
    EXPECT_EQ(answerPosition(setup, Asked::moduleFile), 0u);
    EXPECT_EQ(lines.at(answerPosition(setup, Asked::fmChannel, 2)), "2");
    EXPECT_EQ(lines.at(answerPosition(setup, Asked::voicePick, 2)), "1");
    EXPECT_EQ(lines.at(answerPosition(setup, Asked::fmVolume, 2)), "20");
    EXPECT_EQ(answerPosition(setup, Asked::keyWait), lines.size() - 1);
    EXPECT_THROW(answerPosition(setup, Asked::fmVolume, 3), std::out_of_range);
    EXPECT_THROW(answerPosition(setup, Asked::drumChannel), std::out_of_range);
}

TEST(ConversionSetupScript, ATextThatWouldReadBackOtherwiseIsTypedBetweenDoubleQuotes) {
    const struct {
        std::string name;
        std::string typed;
    } cases[] = {
        {"song.xm", "song.xm"},
        {"my song.xm", "my song.xm"},
        {"a,b.xm", "\"a,b.xm\""},
        {" song.xm", "\" song.xm\""},
        {"song.xm ", "\"song.xm \""},
        {"song.xm\r", "\"song.xm\r\""},  // the console drops a carriage return at the line's end
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(answerLines(named([&](Form& s) { s.module = c.name; })).front(), c.typed);
    }
}

TEST(ConversionSetupScript, ATextThatCannotBeTypedAsOneAnswerIsRefused) {
    for (const std::string& name : {std::string("two\nlines.xm"), std::string("a \"quoted\", name"),
                                    std::string("\"a, b.xm"), std::string(" \"a.xm")}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(answerLines(named([&](Form& s) { s.module = name; })), std::invalid_argument);
    }
}

}  // namespace
}  // namespace smpsforge
