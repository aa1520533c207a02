// Replays the fuzzers' seed corpus and every input a fuzzer once found
// troublesome (each kept with its reason in corpus/README), so that an
// ordinary test run keeps them fixed.
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz_entries.h"
#include "support/xm_writer.h"

namespace smpsforge {
namespace {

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

}  // namespace
}  // namespace smpsforge
