// The benchmark's largest module must convert with its own answers: the
// song keeps within the 16-bit offsets and no drum note is too long.
#include "large_module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "support/binary_harness.h"
#include "support/xm_writer.h"

namespace smpsforge::bench {
namespace {

using testing::BinaryHarness;
using testing::BinaryResult;

int le16At(const Bytes& bytes, std::size_t at) { return bytes.at(at) | (bytes.at(at + 1) << 8); }
int be16At(const Bytes& bytes, std::size_t at) { return (bytes.at(at) << 8) | bytes.at(at + 1); }

TEST(LargeModule, HasTheShapeAskedForAndIsTheSameEveryTime) {
    const ModuleSize size{64, 128, 20};
    const Bytes module = largeModule(size);
    EXPECT_EQ(le16At(module, 64), 64) << "song length";
    EXPECT_EQ(le16At(module, 66), 8) << "restart position";
    EXPECT_EQ(le16At(module, 68), 20) << "channels";
    EXPECT_EQ(le16At(module, 70), 64) << "patterns";
    const std::size_t firstPattern = 60 + 276;
    EXPECT_EQ(le16At(module, firstPattern + 5), 128) << "rows of pattern 0";
    EXPECT_EQ(module, largeModule(size));
    EXPECT_THROW(largeModule(ModuleSize{257, 256, 32}), std::invalid_argument);
    EXPECT_THROW(largeModule(ModuleSize{1, 256, 8}), std::invalid_argument);
    EXPECT_THROW(largeModule(ModuleSize{1, 256, 257}), std::invalid_argument);
    EXPECT_THROW(largeModule(ModuleSize{4, 256, 32, 3}), std::invalid_argument);
}

// More channels than 32 and a longer order list than 256 entries: the
// header grows to hold the order list, which plays the patterns over again.
TEST(LargeModule, TakesUpTo256ChannelsAndALongerSong) {
    const Bytes module = largeModule(ModuleSize{4, 64, 256, 300});
    EXPECT_EQ(le16At(module, 64), 300) << "song length";
    EXPECT_EQ(le16At(module, 68), 256) << "channels";
    EXPECT_EQ(le16At(module, 70), 4) << "patterns";
    EXPECT_EQ(le16At(module, 60), 20 + 300) << "header size";
    for (const std::size_t position : {0u, 3u, 4u, 299u}) {
        EXPECT_EQ(module.at(60 + 20 + position), position % 4) << "order " << position;
    }
    EXPECT_EQ(le16At(module, 60 + 20 + 300 + 5), 64) << "rows of pattern 0";
}

// An empty module: its one pattern holds an empty packed cell (80h) for
// every row and channel, played over a long order list.
TEST(LargeModule, MayBeOnePatternOfEmptyCellsOverALongOrderList) {
    const Bytes module = largeModule(ModuleSize{1, 64, 128, 16000, true});
    EXPECT_EQ(le16At(module, 64), 16000) << "song length";
    EXPECT_EQ(le16At(module, 68), 128) << "channels";
    const std::size_t pattern = 60 + 20 + 16000;
    EXPECT_EQ(le16At(module, pattern + 5), 64) << "rows";
    const int packedSize = le16At(module, pattern + 7);
    ASSERT_EQ(packedSize, 64 * 128);
    const auto data = module.begin() + static_cast<long>(pattern + 9);
    EXPECT_EQ(std::count(data, data + packedSize, 0x80), packedSize);
    EXPECT_NO_THROW(largeModule(ModuleSize{1, 1, 9, 1, true}));
    EXPECT_THROW(largeModule(ModuleSize{1, 1, 9, 1, false}), std::invalid_argument);
}

// The largest of the usual shape, and the long song of the benchmark.
class LargeModuleConversion : public ::testing::TestWithParam<ModuleSize> {};

TEST_P(LargeModuleConversion, ConvertsWithItsAnswersWithinTheSongLimits) {
    BinaryHarness harness;
    testing::writeFile(harness.file(moduleFileName), largeModule(GetParam()));
    testing::writeFile(harness.file(voiceLibraryFileName), voiceLibrary());
    const BinaryResult result = harness.run(conversionAnswers(), 120);
    ASSERT_NE(result.transcript.find(std::string(songFileName) + " created successfully!"),
              std::string::npos)
        << result.transcript.substr(result.transcript.size() - 400);
    EXPECT_EQ(harness.dir().files(),
              (std::set<std::string>{moduleFileName, voiceLibraryFileName, songFileName}));

    const Bytes song = testing::readFile(harness.file(songFileName));
    EXPECT_EQ(song.at(2), 6) << "five FM channels and the DAC";
    EXPECT_EQ(song.at(3), 3) << "three PSG channels";
    // The voices come last: three of 25 bytes from the voice pointer on.
    EXPECT_EQ(be16At(song, 0) + 3 * 25, static_cast<int>(song.size()));
    EXPECT_LT(be16At(song, 0), 32768);
}

INSTANTIATE_TEST_SUITE_P(BenchmarkShapes, LargeModuleConversion,
                         ::testing::Values(ModuleSize{256, 256, 32}, ModuleSize{256, 256, 32, 768}));

}  // namespace
}  // namespace smpsforge::bench
