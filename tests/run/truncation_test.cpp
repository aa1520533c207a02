// A module cut at every length is refused or converted with a clear message,
// never a crash or a hang, and leaves nothing but the song file behind.
#include <gtest/gtest.h>

#include "run/run_converter.h"
#include "support/demo_song.h"
#include "support/scripted_console.h"
#include "support/temp_dir.h"

namespace smpsforge {
namespace {

using namespace smpsforge::testing;

bool shows(const std::string& screen, const std::string& text) {
    return screen.find(text) != std::string::npos;
}

TEST(Truncation, EveryCutOfAModuleIsRefusedOrConverted) {
    const Bytes whole = fourChannelSong().bytes();
    int converted = 0;
    for (std::size_t length = 0; length <= whole.size(); ++length) {
        SCOPED_TRACE("cut at " + std::to_string(length) + " of " + std::to_string(whole.size()));
        InTempDir dir;
        writeFile("song.xm", Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
        writeFile("voices.lib", twoVoiceLibrary());
        ScriptedConsole console(fourChannelAnswers());
        const int status = runConverter(console);
        const std::string& screen = console.screen();
        const bool refused = shows(screen, "File isn't a valid XM\n") ||
                             shows(screen, "Some kind of unexpected error happened. Say these "
                                           "numbers to Brevak:");
        const bool done = shows(screen, "song.bin created successfully!\n");
        EXPECT_TRUE(refused != done) << screen;
        EXPECT_EQ(status, done ? 0 : 1);
        EXPECT_TRUE(screen.ends_with("Press [ENTER]\n")) << screen;
        std::set<std::string> expected = {"song.xm", "voices.lib"};
        if (done) {
            expected.insert("song.bin");
            ++converted;
        }
        EXPECT_EQ(dir.files(), expected);
    }
    // Only the cut at the full length holds every pattern.
    EXPECT_EQ(converted, 1);
}

}  // namespace
}  // namespace smpsforge
