#include "setup/voices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/failure.h"
#include "core/temp_names.h"
#include "platform/file.h"
#include "support/scripted_run.h"
#include "support/temp_dir.h"

namespace smpsforge {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using testing::InTempDir;
using testing::ScriptedRun;

// A library whose byte i holds i (mod 256), so every record is told apart.
Bytes countingBytes(std::size_t length, std::size_t first = 0) {
    Bytes bytes;
    for (std::size_t i = first; i < first + length; ++i) bytes.push_back(static_cast<std::uint8_t>(i));
    return bytes;
}

void writeFile(const std::string& name, const Bytes& bytes) {
    File file = File::create(name);
    file.write(bytes);
    file.close();
}

Bytes readFile(const std::string& name) { return File::openForReading(name).readAll(); }

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// What the stage shows after the picks, when no replacement is asked for.
const std::string noReplacements =
    "Instrument (n) in the XM is replaced by voice (n-1) by default in the FM\n"
    "channels. Do you want to set custom replacements (Y/N)? n\n";

// ---------------------------------------------------------------------------
// The library and the picks

TEST(VoiceLibrary, HundredByteLibraryOffersFourVoices) {
    InTempDir dir;
    writeFile("lib.bin", countingBytes(100));
    ScriptedRun script({"lib.bin", "y", "4", "-1", "3", "n", "n"});
    chooseVoices(script.run());
    EXPECT_EQ(script.screen(),
              "What is the voice library? lib.bin\n"
              "There are 4 voices in the library\n"
              "Add a voice to the song (Y-N)? y\n"
              "Pick the voice you want (0-3)? 4\n"
              "Pick the voice you want (0-3)? -1\n"
              "Pick the voice you want (0-3)? 3\n"
              "Voice 3 from the library added as voice 0 in the song\n"
              "Add another voice (Y-N)? n\n" +
                  noReplacements);
    EXPECT_EQ(readFile(songVoiceFileName()), countingBytes(25, 75));
    EXPECT_EQ(script.state().songVoiceCount, 0);
}

TEST(VoiceLibrary, SixtyByteLibraryOffersOnlyItsWholeRecords) {
    InTempDir dir;
    writeFile("lib.bin", countingBytes(60));
    ScriptedRun script({"lib.bin", "y", "2", "0", "y", "1", "n", "n"});
    chooseVoices(script.run());
    EXPECT_EQ(script.screen(),
              "What is the voice library? lib.bin\n"
              "There are 2.4 voices in the library\n"
              "Add a voice to the song (Y-N)? y\n"
              "Pick the voice you want (0-1.4)? 2\n"
              "Pick the voice you want (0-1.4)? 0\n"
              "Voice 0 from the library added as voice 0 in the song\n"
              "Add another voice (Y-N)? y\n"
              "Pick the voice you want (0-1.4)? 1\n"
              "Voice 1 from the library added as voice 1 in the song\n"
              "Add another voice (Y-N)? n\n" +
                  noReplacements);
    EXPECT_EQ(readFile(songVoiceFileName()), countingBytes(50));
}

TEST(VoiceLibrary, RepeatedPicksAreEachANewSongVoice) {
    InTempDir dir;
    writeFile("lib.bin", countingBytes(100));
    ScriptedRun script({"lib.bin", "y", "2", "y", "2", "yes", "Y", "0", "n", "n"});
    chooseVoices(script.run());
    EXPECT_THAT(script.screen(),
                HasSubstr("Voice 2 from the library added as voice 0 in the song\n"
                          "Add another voice (Y-N)? y\n"
                          "Pick the voice you want (0-3)? 2\n"
                          "Voice 2 from the library added as voice 1 in the song\n"
                          "Add another voice (Y-N)? yes\n"
                          "Add another voice (Y-N)? Y\n"
                          "Pick the voice you want (0-3)? 0\n"
                          "Voice 0 from the library added as voice 2 in the song\n"));
    const Bytes record2 = countingBytes(25, 50);
    EXPECT_EQ(readFile(songVoiceFileName()), joined({record2, record2, countingBytes(25)}));
    EXPECT_EQ(script.state().songVoiceCount, 2);
}

TEST(VoiceLibrary, RefusedLineAtThePickShowsOnlyThePromptMark) {
    InTempDir dir;
    writeFile("lib.bin", countingBytes(100));
    ScriptedRun script({"lib.bin", "y", "two", "9", "1", "n", "n"});
    chooseVoices(script.run());
    EXPECT_THAT(script.screen(), HasSubstr("Pick the voice you want (0-3)? two\n"
                                           "Redo from start\n"
                                           "? 9\n"
                                           "Pick the voice you want (0-3)? 1\n"
                                           "Voice 1 from the library added as voice 0 in the song\n"));
}

struct LibraryLengthCase {
    std::size_t length;
    const char* countLine;
    const char* pickPrompt;
    int lastAccepted;
};

TEST(VoiceLibrary, CountAndRangeFollowTheLibraryLength) {
    const LibraryLengthCase cases[] = {
        {25, "There are 1 voices in the library", "Pick the voice you want (0-0)? ", 0},
        {26, "There are 1.04 voices in the library", "Pick the voice you want (0-0.04)? ", 0},
        {49, "There are 1.96 voices in the library", "Pick the voice you want (0-0.96)? ", 0},
        {50, "There are 2 voices in the library", "Pick the voice you want (0-1)? ", 1},
        {1000, "There are 40 voices in the library", "Pick the voice you want (0-39)? ", 39},
    };
    for (const LibraryLengthCase& c : cases) {
        SCOPED_TRACE(c.length);
        InTempDir dir;
        writeFile("lib.bin", countingBytes(c.length));
        const std::string tooHigh = std::to_string(c.lastAccepted + 1);
        const std::string last = std::to_string(c.lastAccepted);
        ScriptedRun script({"lib.bin", "y", tooHigh, last, "n", "n"});
        chooseVoices(script.run());
        EXPECT_THAT(script.screen(), HasSubstr(std::string(c.countLine) + "\n"));
        EXPECT_THAT(script.screen(),
                    HasSubstr(c.pickPrompt + tooHigh + "\n" + c.pickPrompt + last + "\n"));
        EXPECT_EQ(readFile(songVoiceFileName()),
                  countingBytes(25, 25 * static_cast<std::size_t>(c.lastAccepted)));
    }
}

TEST(VoiceLibrary, NoVoiceAddedLeavesAnEmptySongVoiceFile) {
    InTempDir dir;
    writeFile("lib.bin", countingBytes(100));
    ScriptedRun script({"lib.bin", "n", "n"});
    chooseVoices(script.run());
    EXPECT_EQ(script.screen(),
              "What is the voice library? lib.bin\n"
              "There are 4 voices in the library\n"
              "Add a voice to the song (Y-N)? n\n" +
                  noReplacements);
    EXPECT_TRUE(script.run().files.wrote(songVoiceFileName()));
    EXPECT_EQ(readFile(songVoiceFileName()), Bytes{});
    EXPECT_EQ(script.state().songVoiceCount, -1);
}

TEST(VoiceLibrary, LibraryShorterThanOneVoiceOffersNoPick) {
    for (const std::size_t length : {std::size_t{0}, std::size_t{20}, std::size_t{24}}) {
        SCOPED_TRACE(length);
        InTempDir dir;
        writeFile("short.bin", countingBytes(length));
        ScriptedRun script({"short.bin", "y", "n"});
        chooseVoices(script.run());
        const std::string count = length == 0 ? "0" : length == 20 ? "0.8" : "0.96";
        EXPECT_EQ(script.screen(),
                  "What is the voice library? short.bin\n"
                  "There are " + count + " voices in the library\n"
                  "Add a voice to the song (Y-N)? y\n"
                  "There is no whole voice in the library to pick\n" +
                      noReplacements);
        EXPECT_EQ(readFile(songVoiceFileName()), Bytes{});
        EXPECT_EQ(script.state().songVoiceCount, -1);
    }
}

TEST(VoiceLibrary, MissingLibraryIsRefusedWithItsOwnMessageBeforeAnythingIsWritten) {
    InTempDir dir;
    std::filesystem::create_directory("folder");
    for (const char* name : {"nothing.bin", "no/such/path.bin", "", "folder"}) {
        SCOPED_TRACE(name);
        ScriptedRun script({std::string("\"") + name + "\""});
        try {
            chooseVoices(script.run());
            ADD_FAILURE() << "a missing library was taken";
        } catch (const Refusal& refusal) {
            EXPECT_EQ(refusal.message(), "The voice library doesn't exist");
        }
        EXPECT_FALSE(script.run().files.wrote(songVoiceFileName()));
        EXPECT_FALSE(std::filesystem::exists(songVoiceFileName()));
    }
}

TEST(VoiceLibrary, LibraryThatIsTheSongVoiceFileIsRefusedAndKept) {
    InTempDir dir;
    const Bytes userVoices = countingBytes(75);
    writeFile(songVoiceFileName(), userVoices);
    std::filesystem::create_directory("sub");
    std::filesystem::create_symlink(songVoiceFileName(), "link.bin");
    std::filesystem::create_hard_link(songVoiceFileName(), "hard.bin");
    const std::string absolute = (std::filesystem::current_path() / songVoiceFileName()).string();
    const std::vector<std::string> spellings{songVoiceFileName(), "./VOICES.TMP", "sub/../VOICES.TMP",
                                             absolute,            "link.bin",     "hard.bin"};
    for (const std::string& name : spellings) {
        SCOPED_TRACE(name);
        ScriptedRun script({name, "n", "n"});
        try {
            chooseVoices(script.run());
            ADD_FAILURE() << "the song voice file was taken as a library";
        } catch (const Refusal& refusal) {
            EXPECT_EQ(refusal.message(), "The voice library can't be the song voice file VOICES.TMP");
        }
        EXPECT_FALSE(script.run().files.wrote(songVoiceFileName()));
        EXPECT_EQ(readFile(songVoiceFileName()), userVoices);
    }
}

TEST(VoiceLibrary, OtherFileOfSimilarNameIsALibrary) {
    InTempDir dir;
    writeFile(songVoiceFileName(), countingBytes(10));
    writeFile("voices.tmp", countingBytes(50));
    if (sameFile("voices.tmp", songVoiceFileName())) {
        GTEST_SKIP() << "file names are not case-sensitive here";
    }
    ScriptedRun script({"./voices.tmp", "y", "1", "n", "n"});
    chooseVoices(script.run());
    EXPECT_EQ(readFile(songVoiceFileName()), countingBytes(25, 25));
}

TEST(VoiceLibrary, EndOfInputTravelsOut) {
    InTempDir dir;
    writeFile("lib.bin", countingBytes(100));
    ScriptedRun script({"lib.bin", "y"});
    EXPECT_THROW(chooseVoices(script.run()), InputEnded);
}

// ---------------------------------------------------------------------------
// The instrument-to-voice map

std::vector<std::uint8_t> defaultVoiceMap() {
    std::vector<std::uint8_t> bytes;
    for (int n = 1; n <= 256; ++n) bytes.push_back(static_cast<std::uint8_t>(n - 1));
    return bytes;
}

TEST(InstrumentVoiceMap, DefaultsToTheVoiceBeforeTheInstrument) {
    InTempDir dir;
    writeFile("lib.bin", countingBytes(100));
    ScriptedRun script({"lib.bin", "n", "n"});
    chooseVoices(script.run());
    const ByteMap& map = script.state().instrumentVoiceMap;
    EXPECT_EQ(map.bytes(), defaultVoiceMap());
    EXPECT_EQ(map.at(1), 0);
    EXPECT_EQ(map.at(256), 255);
}

TEST(InstrumentVoiceMap, ReplacementsOverwriteAndOutOfRangeShowsBothLinesAgain) {
    InTempDir dir;
    writeFile("lib.bin", countingBytes(100));
    ScriptedRun script(
        {"lib.bin", "n", "maybe", "y", "0", "257", "5", "256", "-1", "0", "y", "5", "7", "y", "256", "255", "n"});
    chooseVoices(script.run());
    const std::string instrumentLines =
        "Enter the number of the XM instrument that should get a custom voice\n"
        "(decimal, 1-256)? ";
    const std::string voiceLines =
        "Enter the voice number you want to use for this instrument\n"
        "(decimal, 0-255)? ";
    EXPECT_THAT(script.screen(),
                EndsWith("Instrument (n) in the XM is replaced by voice (n-1) by default in the FM\n"
                         "channels. Do you want to set custom replacements (Y/N)? maybe\n"
                         "Do you want to set custom replacements (Y/N)? y\n" +
                         instrumentLines + "0\n" + instrumentLines + "257\n" + instrumentLines +
                         "5\n" + voiceLines + "256\n" + voiceLines + "-1\n" + voiceLines + "0\n" +
                         "Do you want to replace other instruments (Y/N)? y\n" + instrumentLines +
                         "5\n" + voiceLines + "7\n" +
                         "Do you want to replace other instruments (Y/N)? y\n" + instrumentLines +
                         "256\n" + voiceLines + "255\n" +
                         "Do you want to replace other instruments (Y/N)? n\n"));
    std::vector<std::uint8_t> expected = defaultVoiceMap();
    expected[5 - 1] = 7;
    expected[256 - 1] = 255;
    EXPECT_EQ(script.state().instrumentVoiceMap.bytes(), expected);
}

TEST(InstrumentVoiceMap, RefusedLineShowsOnlyTheOwnPromptAgain) {
    InTempDir dir;
    writeFile("lib.bin", countingBytes(100));
    ScriptedRun script({"lib.bin", "n", "y", "x1", "1", "2,", "3", "n"});
    chooseVoices(script.run());
    EXPECT_THAT(script.screen(),
                EndsWith("Enter the number of the XM instrument that should get a custom voice\n"
                         "(decimal, 1-256)? x1\n"
                         "Redo from start\n"
                         "(decimal, 1-256)? 1\n"
                         "Enter the voice number you want to use for this instrument\n"
                         "(decimal, 0-255)? 2,\n"
                         "Redo from start\n"
                         "(decimal, 0-255)? 3\n"
                         "Do you want to replace other instruments (Y/N)? n\n"));
    EXPECT_EQ(script.state().instrumentVoiceMap.at(1), 3);
}

}  // namespace
}  // namespace smpsforge
