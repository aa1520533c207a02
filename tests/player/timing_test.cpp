// Modules converted by the real converter and played by the real player:
// every FM attack, PSG note and DAC sample in the VGM falls on the frame
// where its XM row lands, six frames a row from the start the driver gives
// (frame 0 with a drum track, frame 2 without), and the loop plays the rows
// from the loop start again after the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "demo_tune.h"
#include "player/module_timing.h"
#include "run/conversion_setup.h"
#include "support/binary_harness.h"
#include "support/command_runner.h"
#include "support/demo_song.h"
#include "support/vgm_reader.h"

#ifndef SMPSFORGE_PLAYER
#error "SMPSFORGE_PLAYER must name smpsforge-play"
#endif
#ifndef SMPSFORGE_EXAMPLES
#error "SMPSFORGE_EXAMPLES must name the folder of the bundled example"
#endif

namespace smpsforge::player {
namespace {

using testing::BinaryHarness;
using smpsforge::ConversionSetup;
using testing::Bytes;
using testing::keyOff;
using testing::XmModule;
using testing::XmPattern;

enum class Kind { fm, psg, noise, dac };

// Which SMPS channel an XM channel feeds.
struct Route {
    int xmChannel;
    Kind kind;
    int slot;  // FM 1..6 or PSG 1..3
};

struct Fixture {
    std::string name;
    Bytes module;
    Bytes library;
    std::vector<std::string> answers;  // with the module named "song.xm", the library "voices.lib"
    SongNotes notes;
    bool drums;
    std::vector<Route> routes;
};

constexpr std::size_t framesPerRow = 6;
constexpr std::size_t passFramesOfHold = 85 * framesPerRow;  // the longest length byte

std::uint8_t fmCode(int slot) { return std::array<std::uint8_t, 6>{0, 1, 2, 4, 5, 6}[slot - 1]; }
std::uint8_t psgCode(int slot) { return static_cast<std::uint8_t>(0x80 + 0x20 * (slot - 1)); }

Bytes fileBytes(const std::string& name) {
    return testing::readFile((std::filesystem::path(SMPSFORGE_EXAMPLES) / name).string());
}

std::vector<std::string> linesOf(const Bytes& text) {
    std::vector<std::string> lines(1);
    for (const std::uint8_t c : text) {
        if (c == '\n') {
            lines.emplace_back();
        } else {
            lines.back().push_back(static_cast<char>(c));
        }
    }
    lines.pop_back();
    lines.front() = "song.xm";
    for (std::string& line : lines) {
        if (line == "smpsforge-demo.voices") line = "voices.lib";
    }
    return lines;
}

Fixture bundledExample() {
    const Bytes module = fileBytes("smpsforge-demo.xm");
    // The committed module is the generator's, whose cells the test reads.
    EXPECT_EQ(module, xm_writer::xmBytes(make_example::demoModule()));
    return {"bundled example", module, fileBytes("smpsforge-demo.voices"),
            linesOf(fileBytes("smpsforge-demo.answers")),
            songNotes(make_example::demoModule(), true), true,
            {{1, Kind::fm, 1}, {2, Kind::fm, 2}, {6, Kind::fm, 3}, {4, Kind::psg, 1},
             {5, Kind::noise, 2}, {3, Kind::dac, 0}}};
}

Fixture fourChannels() {
    const XmModule module = testing::fourChannelSong();
    return {"four channels", module.bytes(), testing::twoVoiceLibrary(), testing::fourChannelAnswers(),
            songNotes(module, true), true,
            {{1, Kind::fm, 1}, {2, Kind::psg, 1}, {3, Kind::noise, 2}, {4, Kind::dac, 0}}};
}

// No drums, an intro of 16 rows, a loop of 128 with notes held past the
// longest length: FM 1 and FM 2 and a melodic PSG channel.
// A setup of "song.xm" with these FM channels and voice picks from
// "voices.lib", the rest as `more` sets it.
template <typename More>
ConversionSetup setupOf(std::vector<ConversionSetup::Channel> fm, std::vector<int> picks, More more) {
    ConversionSetup setup;
    setup.module = "song.xm";
    setup.fm = std::move(fm);
    setup.voiceLibrary = "voices.lib";
    setup.voicePicks = std::move(picks);
    more(setup);
    return setup;
}

Fixture heldNotesWithoutDrums() {
    XmModule module;
    module.channels = 3;
    module.orders = {0, 1};
    module.restart = 1;
    XmPattern intro;
    intro.rows = 16;
    intro.note(0, 1, 49, 1).note(4, 1, 51, 1).note(8, 1, keyOff).note(12, 1, 53, 1);
    intro.note(2, 2, 37, 2).note(10, 2, 37, 2);
    intro.note(0, 3, 61, 1).note(3, 3, 63, 1).note(6, 3, keyOff).note(9, 3, 61, 1);
    XmPattern loop;
    loop.rows = 128;
    loop.note(0, 1, 49, 1);                        // 128 rows: held once
    loop.note(0, 2, 40, 2).note(100, 2, keyOff);   // 100 rows
    loop.note(5, 3, 61, 1);                        // 123 rows
    module.patterns = {intro, loop};
    return {"held notes, no drums", module.bytes(), testing::twoVoiceLibrary(),
            answerLines(setupOf({{1, 0, 0}, {2, 0, 0}}, {0, 1}, [](ConversionSetup& setup) {
                setup.psg = {{3, 3, -12}};
            })),
            songNotes(module, true), false,
            {{1, Kind::fm, 1}, {2, Kind::fm, 2}, {3, Kind::psg, 1}}};
}

// Drums and an FM channel on six FM slots' worth of answers, not looping:
// the song ends with the drums' stop.
Fixture stoppingWithDrums() {
    XmModule module;
    module.channels = 2;
    module.orders = {0, 0};
    XmPattern pattern;
    pattern.rows = 20;
    pattern.note(0, 1, 49, 1).note(6, 1, keyOff).note(9, 1, 56, 1).note(15, 1, 56, 1);
    pattern.note(0, 2, 49, 3).note(4, 2, 49, 4).note(8, 2, 49, 3).note(19, 2, 49, 4);
    module.patterns = {pattern};
    return {"stopping, with drums", module.bytes(), testing::twoVoiceLibrary(),
            answerLines(setupOf({{1, 20, 0}}, {1}, [](ConversionSetup& setup) {
                setup.loop = false;
                setup.drums = ConversionSetup::Drums{2, ConversionSetup::DacLayout::byInstrument, {}};
            })),
            songNotes(module, false), true,
            {{1, Kind::fm, 1}, {2, Kind::dac, 0}}};
}

struct Expected {
    std::vector<std::size_t> notes;
    std::vector<std::size_t> keyOffs;
};

// The frames of one XM channel's notes and key-offs, up to `frames`.
Expected expectedFrames(const SongNotes& song, int channel, bool drums, std::size_t frames) {
    Expected expected;
    const std::size_t start = drums ? 0 : 2;
    for (int r = 0; start + framesPerRow * static_cast<std::size_t>(r) < frames; ++r) {
        const auto row = rowAt(song, r);
        if (!row) break;
        const std::uint8_t note = song.notes.at(channel).at(static_cast<std::size_t>(*row));
        const std::size_t frame = start + framesPerRow * static_cast<std::size_t>(r);
        if (note == keyOff) expected.keyOffs.push_back(frame);
        if (note != 0 && note != keyOff) expected.notes.push_back(frame);
    }
    return expected;
}

bool contains(const std::vector<std::size_t>& frames, std::size_t frame) {
    return std::ranges::find(frames, frame) != frames.end();
}

// A PSG tone written again without a note: a hold, one longest length
// after the note or the hold before it, with no event between.
void expectOnlyHoldsBeside(const std::vector<std::size_t>& tones, const Expected& expected) {
    std::vector<std::size_t> events = expected.notes;
    events.insert(events.end(), expected.keyOffs.begin(), expected.keyOffs.end());
    std::ranges::sort(events);
    for (const std::size_t tone : tones) {
        if (contains(expected.notes, tone)) continue;
        const auto before = std::ranges::upper_bound(events, tone);
        ASSERT_NE(before, events.begin()) << "a tone at frame " << tone << " before any note";
        const std::size_t last = *(before - 1);
        EXPECT_TRUE(contains(expected.notes, last) && (tone - last) % passFramesOfHold == 0)
            << "a tone at frame " << tone << " that is neither a note nor a hold";
    }
}

struct FixtureCase {
    const char* name;
    Fixture (*make)();
};

class ModuleTiming : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(ModuleTiming, EveryNoteLandsOnTheFrameOfItsRow) {
    const Fixture fixture = GetParam().make();
    SCOPED_TRACE(fixture.name);
    BinaryHarness harness;
    testing::writeFile(harness.file("song.xm"), fixture.module);
    testing::writeFile(harness.file("voices.lib"), fixture.library);
    const auto converted = harness.run(fixture.answers);
    ASSERT_EQ(converted.exitStatus, 0) << converted.transcript;
    const auto played = testing::runCommand(SMPSFORGE_PLAYER, {"song.bin", "-o", "song.vgm"}, harness.dir().path());
    ASSERT_EQ(played.exitStatus, 0) << played.errors;
    const testing::VgmFile vgm = testing::readVgm(testing::readFile(harness.file("song.vgm")));
    const std::size_t frames = vgm.totalSamples / testing::samplesPerFrame;

    const SongNotes& song = fixture.notes;
    if (song.loopRow) {
        EXPECT_EQ(vgm.loopSamples, (song.rows - *song.loopRow) * framesPerRow * testing::samplesPerFrame);
    } else {
        // The last stop is read two frames after the last row ends.
        EXPECT_EQ(frames, song.rows * framesPerRow + 3);
    }
    for (const Route& route : fixture.routes) {
        SCOPED_TRACE("XM channel " + std::to_string(route.xmChannel));
        const Expected expected = expectedFrames(song, route.xmChannel, fixture.drums, frames);
        ASSERT_FALSE(expected.notes.empty());
        switch (route.kind) {
            case Kind::fm: {
                const ChannelEvents events = fmEvents(vgm, fmCode(route.slot));
                // Held notes make no attack, and no attack is missing.
                EXPECT_EQ(events.attacks, expected.notes);
                for (const std::size_t frame : expected.keyOffs) EXPECT_TRUE(contains(events.releases, frame)) << frame;
                break;
            }
            case Kind::psg:
            case Kind::noise: {
                const bool noise = route.kind == Kind::noise;
                const ChannelEvents events = psgEvents(vgm, noise ? 0xC0 : psgCode(route.slot), noise ? 0xE0 : psgCode(route.slot));
                for (const std::size_t frame : expected.notes) EXPECT_TRUE(contains(events.attacks, frame)) << frame;
                expectOnlyHoldsBeside(events.attacks, expected);
                for (const std::size_t frame : expected.keyOffs) EXPECT_TRUE(contains(events.releases, frame)) << frame;
                break;
            }
            case Kind::dac: EXPECT_EQ(dacEvents(vgm).attacks, expected.notes); break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Player, ModuleTiming,
                         ::testing::Values(FixtureCase{"BundledExample", &bundledExample},
                                           FixtureCase{"FourChannels", &fourChannels},
                                           FixtureCase{"HeldNotesWithoutDrums", &heldNotesWithoutDrums},
                                           FixtureCase{"StoppingWithDrums", &stoppingWithDrums}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace smpsforge::player
