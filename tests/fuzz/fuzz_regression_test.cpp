// Replays the fuzzers' seed corpus and every input a fuzzer once found
// troublesome (each kept with its reason in corpus/README), so that an
// ordinary test run keeps them fixed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "fuzz_entries.h"
#include "support/temp_dir.h"
#include "support/xm_writer.h"

#ifdef SMPSFORGE_FUZZ_COMPANIONS
#include "info/module_report.h"
#endif

namespace smpsforge {
namespace {

testing::Bytes corpusFile(const std::string& folder, const std::string& name) {
    return testing::readFile((std::filesystem::path(SMPSFORGE_FUZZ_CORPUS) / folder / name).string());
}

void replayEvery(const std::string& folder, void (*entry)(const std::uint8_t*, std::size_t)) {
    const std::filesystem::path path = std::filesystem::path(SMPSFORGE_FUZZ_CORPUS) / folder;
    ASSERT_TRUE(std::filesystem::is_directory(path)) << path;
    int replayed = 0;
    for (const auto& file : std::filesystem::directory_iterator(path)) {
        SCOPED_TRACE(file.path().string());
        const testing::Bytes bytes = testing::readFile(file.path().string());
        entry(bytes.data(), bytes.size());
        ++replayed;
    }
    EXPECT_GT(replayed, 0) << "the corpus folder is empty";
}

TEST(FuzzCorpus, XmInputStagesTakeEveryKeptInput) {
    replayEvery("xm_input", fuzzing::runXmInput);
}

TEST(FuzzCorpus, WholeConversionsTakeEveryKeptInput) {
    replayEvery("conversion", fuzzing::runConversion);
}

TEST(FuzzCorpus, TrackerPlaybackTakesEveryKeptInput) {
    replayEvery("tracker", fuzzing::runTrackerPlayback);
}

#ifdef SMPSFORGE_FUZZ_COMPANIONS
TEST(FuzzCorpus, SongTextTakesEveryKeptInput) { replayEvery("song_text", fuzzing::runSongText); }

TEST(FuzzCorpus, SongPlayTakesEveryKeptInput) { replayEvery("song_play", fuzzing::runSongPlay); }

TEST(FuzzCorpus, ModuleReportTakesEveryKeptInput) {
    replayEvery("module_report", fuzzing::runModuleReport);
}

TEST(FuzzCorpus, AnswersCheckTakesEveryKeptInput) {
    replayEvery("answers_check", fuzzing::runAnswersCheck);
}

// The companions' regression inputs, one per fault: what each did, and what
// it gives now.

// module_report/regression-zero-length-headers.xm: 65408 instruments, the
// first header 0 bytes long and its 64000 sample headers too. The report
// stepped over them without moving, four billion reads (the fuzzer's
// timeout). Now the names end at a header shorter than its length field,
// with the warning of a module cut short there.
TEST(FuzzRegression, AHeaderShorterThanItsLengthEndsTheInstrumentNames) {
    const testing::InTempDir inTemp;
    const testing::Bytes module = corpusFile("module_report", "regression-zero-length-headers.xm");
    testing::writeFile("fuzz.xm", module);
    const info::ModuleReport report = info::readModuleReport("fuzz.xm", module);
    EXPECT_EQ(report.instrumentCount, 65408);
    EXPECT_TRUE(report.instruments.empty());
    ASSERT_FALSE(report.warnings.empty());
    EXPECT_EQ(report.warnings.front().text,
              "the instrument headers end early: names from instrument 1 on are unknown");
}
#endif

// The work directory of every input is gone after it, on any path.
TEST(FuzzCorpus, NoWorkDirectoryIsLeftBehind) {
    const testing::TempDir temporary;
    const char* previous = std::getenv("TMPDIR");
    const std::string kept = previous != nullptr ? previous : "";
    setenv("TMPDIR", temporary.path().c_str(), 1);
    replayEvery("xm_input", fuzzing::runXmInput);
    replayEvery("conversion", fuzzing::runConversion);
#ifdef SMPSFORGE_FUZZ_COMPANIONS
    replayEvery("module_report", fuzzing::runModuleReport);
    replayEvery("answers_check", fuzzing::runAnswersCheck);
#endif
    if (previous != nullptr) {
        setenv("TMPDIR", kept.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
    EXPECT_TRUE(temporary.files().empty());
}

}  // namespace
}  // namespace smpsforge
