// The channel setup smpsforge-info suggests, for small modules built to show
// each of its rules: the drums on the DAC, hi-hats on the noise, PSG for the
// channels named like it and for those that fit it best once FM runs out, FM
// for the rest in XM channel order, the quietest left out when there are too
// many channels.
#include "info/suggestion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/xm_writer.h"

namespace smpsforge::info {
namespace {

using testing::XmModule;
using testing::XmPattern;

// One XM channel of a fixture: its instruments, named as given and used in
// turn note by note, and its notes, one every `every` rows from row 0.
struct Part {
    std::vector<std::string> instruments;
    std::vector<std::uint8_t> notes;
    int every = 4;
};

// One pattern of `rows` rows, played once; the song loops over it whole.
XmModule moduleOf(const std::vector<Part>& parts, int rows = 16) {
    XmModule module;
    module.channels = static_cast<int>(parts.size());
    XmPattern pattern(rows);
    for (std::size_t c = 0; c < parts.size(); ++c) {
        std::vector<std::uint8_t> numbers;
        for (const std::string& name : parts[c].instruments) {
            module.instrumentNames.push_back(name);
            numbers.push_back(static_cast<std::uint8_t>(module.instrumentNames.size()));
        }
        for (std::size_t k = 0; k < parts[c].notes.size(); ++k) {
            pattern.note(static_cast<int>(k) * parts[c].every, static_cast<int>(c) + 1,
                         parts[c].notes[k], numbers[k % numbers.size()]);
        }
    }
    module.patterns = {pattern};
    return module;
}

// The report of the module, read as smpsforge-info reads a file of the
// current directory.
ModuleReport reportOf(const XmModule& module) {
    const testing::InTempDir here;
    const Bytes bytes = module.bytes();
    testing::writeFile("m.xm", bytes);
    return readModuleReport("m.xm", bytes);
}

// XM notes: 1 C-0, 13 C-1, 25 C-2, 37 C-3, 49 C-4, 61 C-5, 73 C-6, 96 B-7.
// The PSG's table plays C-3 to A#7 at the module's pitch (transposed by
// -36), C-0 to A-5 three octaves higher (by 0).
const std::vector<std::uint8_t> tune = {49, 51, 53, 56};                  // 4 notes
const std::vector<std::uint8_t> busyTune = {49, 51, 53, 55, 56, 58, 60, 61};  // 8 notes
const std::vector<std::uint8_t> kit = {49, 49, 49, 49};
const std::vector<std::uint8_t> hits = {73, 73, 73, 73, 73, 73, 73, 73};   // every 2 rows
const std::vector<std::uint8_t> lowTune = {13, 15, 17, 20};               // C-1 up
const std::vector<std::uint8_t> wideTune = {25, 80};                      // C-2 to G-6

struct Expected {
    int drums = 0;
    std::vector<int> fm;
    std::vector<int> psg;
    int noise = 0;
    std::vector<int> openHiHats = {};
    std::map<int, int> psgTransposition = {};
    // The start of a channel's line (in XM channel order, one per channel).
    std::map<int, std::string> reasonStarts = {};
};

struct Case {
    const char* what;
    std::vector<Part> parts;
    Expected expected;
    int rows = 16;
};

const std::vector<Case> cases = {
    {"drums by name, FM numbered in XM channel order, a silent channel left out",
     {{{"lead"}, tune}, {{"kick", "snare"}, kit}, {{"pad"}, {}}, {{"bass"}, lowTune}},
     {2, {1, 4}, {}, 0, {}, {},
      {{1, "channel 1: FM1: "}, {2, "channel 2: drums (DAC)"},
       {3, "channel 3: not used: it plays no note"}, {4, "channel 4: FM2: "}}}},
    {"drums as two instruments of one pitch each, whatever their names",
     {{{"lead"}, tune}, {{"low", "high"}, {36, 40, 36, 40}}},
     {2, {1}, {}, 0}},
    {"one pitch of one instrument is no drum kit without a drum's name",
     {{{"lead"}, tune}, {{"thud"}, kit}},
     {0, {1, 2}, {}, 0}},
    {"the channel named like drums before a busier one of few pitches",
     {{{"low", "high"}, {36, 40, 36, 40, 36, 40, 36, 40}, 2}, {{"kick", "snare"}, kit}},
     {2, {1}, {}, 0}},
    {"drums with a note of 200 rows play on FM",
     {{{"lead"}, tune}, {{"kick", "snare"}, {49, 49}, 200}},
     {0, {1, 2}, {}, 0},
     256},
    {"one pitch in short notes beside the drums is the hi-hat",
     {{{"kick", "snare"}, kit}, {{"tick"}, hits, 2}, {{"lead"}, tune}},
     {1, {3}, {}, 2, {}, {}, {{2, "channel 2: PSG1 noise: "}}}},
    {"without drums the same hits are a tune",
     {{{"tick"}, hits, 2}, {{"lead"}, tune}},
     {0, {1, 2}, {}, 0}},
    {"hi-hats by name, the open one by its name, the quieter cymbal left out",
     {{{"closed hat", "Open Hat"}, kit}, {{"crash cymbal"}, {73}, 16}, {{"lead"}, tune}},
     {0, {3}, {}, 1, {2}, {},
      {{2, "channel 2: not used: it sounds like noise too, and the noise channel plays "
           "channel 1"}}}},
    {"PSG by name, each at the pitch its notes fit; a PSG name beyond its table plays FM",
     {{{"square lead"}, tune}, {{"chip bass"}, lowTune}, {{"pulse"}, wideTune}, {{"horn"}, tune}},
     {0, {3, 4}, {1, 2}, 0, {}, {{1, -36}, {2, 0}},
      {{1, "channel 1: PSG1: its instruments are named like PSG sounds"},
       {2, "channel 2: PSG2: "}, {3, "channel 3: FM1: "}, {4, "channel 4: FM2: "}}}},
    {"no more PSG channels than the chip has beside the noise",
     {{{"closed hat"}, hits, 2}, {{"psg a"}, tune}, {{"psg b"}, tune}, {{"psg c"}, tune}},
     {0, {4}, {2, 3}, 1, {}, {{2, -36}, {3, -36}}}},
    {"a note with no FM or PSG byte leaves its channel out",
     {{{"lead"}, {49, 96}}, {{"bass"}, lowTune}},
     {0, {2}, {}, 0, {}, {},
      {{1, "channel 1: not used: it has notes with no FM or PSG byte (B-7 and above)"}}}},
    // Six FM beside no drums; the rest to the PSG, those at the module's
    // pitch and with the fewest notes first.
    {"seven tunes: the one fitting the PSG best moves there",
     {{{"a"}, busyTune, 2}, {{"b"}, lowTune}, {{"c"}, busyTune, 2}, {{"d"}, tune},
      {{"e"}, busyTune, 2}, {{"f"}, busyTune, 2}, {{"g"}, busyTune, 2}},
     {0, {1, 2, 3, 5, 6, 7}, {4}, 0, {}, {{4, -36}}}},
    {"beside the drums five FM, three PSG, and the quietest tune left out",
     {{{"kick", "snare"}, kit}, {{"a"}, busyTune, 2}, {{"b"}, busyTune, 2}, {{"c"}, tune},
      {{"d"}, busyTune, 2}, {{"e"}, tune}, {{"f"}, busyTune, 2}, {{"g"}, tune},
      {{"h"}, busyTune, 2}, {{"i"}, {49, 51}, 8}},
     {1, {2, 3, 5, 7, 9}, {4, 6, 8}, 0, {}, {{4, -36}, {6, -36}, {8, -36}},
      {{10, "channel 10: not used: the FM and PSG channels are taken by busier channels"}}}},
    {"a tune beyond the PSG's table keeps FM when FM runs out",
     {{{"a"}, tune}, {{"b"}, tune}, {{"c"}, tune}, {{"d"}, tune}, {{"e"}, tune},
      {{"f"}, tune}, {{"wide"}, wideTune, 8}},
     {0, {2, 3, 4, 5, 6, 7}, {1}, 0, {}, {{1, -36}}}},
    {"more tunes beyond the PSG's table than FM channels: the last of the quietest left out",
     {{{"a"}, wideTune}, {{"b"}, wideTune}, {{"c"}, wideTune}, {{"d"}, wideTune},
      {{"e"}, wideTune}, {{"f"}, wideTune}, {{"g"}, {25, 80, 25}}, {{"h"}, tune}},
     {0, {1, 2, 3, 4, 5, 7}, {8}, 0, {}, {{8, -36}},
      {{6, "channel 6: not used: the FM channels are taken and its notes leave the PSG "
           "range"}}}},
};

TEST(Suggestion, GivesEachModuleTheSetupItsContentCallsFor) {
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        const info::Setup setup = reportOf(moduleOf(each.parts, each.rows)).suggestion;
        const Expected& expected = each.expected;
        EXPECT_EQ(setup.drumChannel, expected.drums);
        EXPECT_EQ(setup.fmChannels, expected.fm);
        EXPECT_EQ(setup.psgChannels, expected.psg);
        EXPECT_EQ(setup.noiseChannel, expected.noise);
        EXPECT_EQ(setup.openHiHats, expected.openHiHats);
        EXPECT_EQ(setup.psgTransposition, expected.psgTransposition);
        ASSERT_EQ(setup.reasons.size(), each.parts.size());
        for (const auto& [channel, start] : expected.reasonStarts) {
            const std::string& reason = setup.reasons.at(static_cast<std::size_t>(channel - 1));
            EXPECT_EQ(reason.substr(0, start.size()), start) << reason;
        }
    }
}

}  // namespace
}  // namespace smpsforge::info
