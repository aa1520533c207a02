// Ctrl-C, the quit key, SIGTERM and a closed terminal at a question, at the
// key wait or during the conversion: the terminal is put back (its settings
// and its colour), the run's temporary files are removed and the program
// ends as an interrupted program does.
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

// The last colour the screen was set to is the terminal's own again.
bool endsInTheTerminalsColour(const std::string& screen) {
    const std::size_t last = screen.rfind("\x1b[");
    return last != std::string::npos && screen.compare(last, 4, "\x1b[0m") == 0;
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
    EXPECT_TRUE(endsInTheTerminalsColour(result.transcript)) << result.transcript;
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

TEST(Interruption, SigtermOrQuitDuringTheConversionRemovesTheTemporaryFiles) {
    for (const SignalCase c : {SignalCase{SIGTERM, "SIGTERM"}, SignalCase{SIGQUIT, "SIGQUIT"}}) {
        SCOPED_TRACE(c.name);
        BinaryHarness harness;
        largeModule().writeTo(harness.file("big.xm"));
        bool converting = false;
        const auto result = harness.runOnTerminal(
            {{"XM file to read? ", "big.xm\r"},
             {"", "", [&] {
                  pause(20);
                  converting = harness.dir().files().size() > 1;
              }}},
            {}, c.signal);
        EXPECT_TRUE(converting) << "the signal comes while the run writes its files";
        // Wherever the signal lands, nothing of the run is left behind (nor
        // a core image).
        EXPECT_EQ(result.signal, c.signal) << result.transcript.substr(0, 2000);
        EXPECT_TRUE(result.terminalRestored);
        EXPECT_EQ(harness.dir().files(), std::set<std::string>{"big.xm"});
    }
}

}  // namespace
}  // namespace smpsforge
