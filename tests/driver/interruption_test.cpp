// Ctrl-C, SIGTERM and a closed terminal at a question, at the key wait or
// during the conversion: the terminal is put back, the run's temporary files
// are removed and the program ends as an interrupted program does.
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "support/binary_harness.h"
#include "support/demo_song.h"

namespace smpsforge {
namespace {

using namespace smpsforge::testing;

void pause(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

TEST(Interruption, CtrlCAtAQuestionRemovesTheTemporaryFiles) {
    BinaryHarness harness;
    fourChannelSong().writeTo(harness.file("song.xm"));
    bool patternFilesWritten = false;
    const auto result = harness.runOnTerminal(
        {{"XM file to read? ", "song.xm\r"},
         {"Do you want this song to loop (Y/N)? ", "\x03",
          [&] { patternFilesWritten = harness.dir().files().contains("P0C1.tmp"); }}});
    EXPECT_TRUE(patternFilesWritten) << "the files exist while the question waits";
    EXPECT_EQ(result.signal, SIGINT) << result.transcript;
    EXPECT_TRUE(result.terminalRestored);
    EXPECT_EQ(harness.dir().files(), std::set<std::string>{"song.xm"});
}

struct SignalCase {
    int signal;
    const char* name;
};

TEST(Interruption, SignalsAtTheKeyWaitPutTheTerminalBack) {
    for (const SignalCase c : {SignalCase{SIGTERM, "SIGTERM"}, SignalCase{SIGHUP, "SIGHUP"},
                               SignalCase{SIGINT, "SIGINT"}}) {
        SCOPED_TRACE(c.name);
        BinaryHarness harness;
        fourChannelSong().writeTo(harness.file("song.xm"));
        // The wait before the signal lets the key wait switch echo off first.
        const auto result = harness.runOnTerminal(
            {{"XM file to read? ", "song.xm\r"},
             {"Do you want this song to loop (Y/N)? ", "Y\r"},
             {"Do you have a drum track (Y-N)? ", "N\r"},
             {"How many FM channels (0-6)? ", "0\r"},
             {"How many PSG channels (0-3)? ", "0\r"},
             {"Press [ENTER]", "", [] { pause(100); }}},
            {}, c.signal);
        EXPECT_EQ(result.signal, c.signal) << result.transcript;
        EXPECT_TRUE(result.terminalRestored);
        EXPECT_EQ(harness.dir().files(), (std::set<std::string>{"song.xm", "song.bin"}));
    }
}

TEST(Interruption, AClosedTerminalAtAQuestionEndsTheRunWithoutLeftovers) {
    BinaryHarness harness;
    fourChannelSong().writeTo(harness.file("song.xm"));
    const auto result = harness.runOnTerminal({{"XM file to read? ", "song.xm\r"},
                                               {"Do you want this song to loop (Y/N)? ", ""}},
                                              {}, SIGHUP);
    EXPECT_EQ(result.signal, SIGHUP) << result.transcript;
    EXPECT_EQ(harness.dir().files(), std::set<std::string>{"song.xm"});
}

// A module large enough that its conversion takes a while.
XmModule largeModule() {
    XmModule module;
    module.channels = 32;
    module.headerSize = 20 + 256;
    module.orders.assign(256, 0);
    for (int k = 0; k < 256; ++k) module.orders[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(k);
    module.patterns.clear();
    for (int p = 0; p < 256; ++p) {
        XmPattern pattern;
        pattern.rows = 256;
        for (int row = 0; row < 256; row += 4) pattern.note(row, 1 + (row / 4) % 32, 40, 1);
        module.patterns.push_back(pattern);
    }
    return module;
}

TEST(Interruption, SigtermDuringTheConversionRemovesTheTemporaryFiles) {
    BinaryHarness harness;
    largeModule().writeTo(harness.file("big.xm"));
    const auto result = harness.runOnTerminal({{"XM file to read? ", "big.xm\r"},
                                               {"", "", [] { pause(20); }}},
                                              {}, SIGTERM);
    // Wherever the signal lands, nothing of the run is left behind.
    EXPECT_TRUE(result.signal == SIGTERM) << result.transcript.substr(0, 2000);
    EXPECT_TRUE(result.terminalRestored);
    EXPECT_EQ(harness.dir().files(), std::set<std::string>{"big.xm"});
}

}  // namespace
}  // namespace smpsforge
