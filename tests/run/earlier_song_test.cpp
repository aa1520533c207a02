// An earlier song file stays exactly as it was until the new song is whole:
// a run that ends at a question of the song file stage, by the end of its
// input or by Ctrl-C, leaves it and no file of its own behind. (A full disk
// while the song is written: see file_faults_test.)
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include "run/conversion_setup.h"
#include "support/binary_harness.h"
#include "support/demo_song.h"

namespace smpsforge {
namespace {

using namespace smpsforge::testing;

const Bytes earlierSong = {'a', 'n', ' ', 'e', 'a', 'r', 'l', 'i', 'e', 'r', ' ', 's', 'o', 'n', 'g'};
const std::set<std::string> userFiles = {"song.xm", "voices.lib", "song.bin"};

void prepare(const BinaryHarness& harness) {
    fourChannelSong().writeTo(harness.file("song.xm"));
    writeFile(harness.file("voices.lib"), twoVoiceLibrary());
    writeFile(harness.file("song.bin"), earlierSong);
}

// How many of the answers of fourChannelAnswers() come before the answer
// to this question.
std::size_t answersBefore(Asked question) { return answerPosition(fourChannelSetup(), question); }

TEST(EarlierSong, InputEndingAtAVolumeQuestionLeavesItAsItWas) {
    const struct {
        Asked volume;
        const char* question;
    } cases[] = {
        {Asked::fmVolume, "Volume for FM1 (decimal, 0-255)? "},
        {Asked::psgVolume, "Volume for PSG1 (decimal, 0-255)? "},
        {Asked::noiseVolume, "Volume for the PSG noise (decimal, 0-255)? "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question);
        BinaryHarness harness;
        prepare(harness);
        const std::vector<std::string> all = fourChannelAnswers();
        const std::vector<std::string> typed(all.begin(), all.begin() + answersBefore(c.volume));
        const BinaryResult result = harness.run(typed);
        EXPECT_EQ(result.exitStatus, 1) << "the input ended before the dialogue did";
        EXPECT_TRUE(result.transcript.ends_with(std::string(c.question) + "\nPress [ENTER]\n"))
            << result.transcript;
        EXPECT_EQ(readFile(harness.file("song.bin")), earlierSong);
        EXPECT_EQ(harness.dir().files(), userFiles);
    }
}

TEST(EarlierSong, CtrlCAtAVolumeQuestionLeavesItAsItWas) {
    BinaryHarness harness;
    prepare(harness);
    const std::vector<std::string> all = fourChannelAnswers();
    std::string typed;
    for (std::size_t i = 0; i < answersBefore(Asked::psgVolume); ++i) typed += all[i] + "\r";
    std::set<std::string> whileAsked;
    const auto result = harness.runOnTerminal(
        {{"XM file to read? ", typed},
         {"Volume for PSG1 (decimal, 0-255)? ", "\x03",
          [&] { whileAsked = harness.dir().files(); }}});
    EXPECT_EQ(result.signal, SIGINT) << result.transcript;
    EXPECT_TRUE(std::any_of(whileAsked.begin(), whileAsked.end(),
                            [](const std::string& name) { return name.starts_with("smpsforge-"); }))
        << "the new song is being written meanwhile, under a name of its own";
    EXPECT_EQ(readFile(harness.file("song.bin")), earlierSong);
    EXPECT_EQ(harness.dir().files(), userFiles);
}

}  // namespace
}  // namespace smpsforge
