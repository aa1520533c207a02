#include "sound_driver/driver_data.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace smpsforge::sound_driver {
namespace {

TEST(Dpcm, DecodesHighNibbleFirstFromAnAccumulatorAt80h) {
    // Steps: +1, -1; +128, -64; +0, +64; -128 twice wraps back.
    EXPECT_EQ(decodeDpcm(std::vector<std::uint8_t>{0x19, 0x8F, 0x07, 0x88}),
              (std::vector<std::uint8_t>{0x81, 0x80, 0x00, 0xC0, 0xC0, 0x00, 0x80, 0x00}));
    EXPECT_TRUE(decodeDpcm({}).empty());
}

TEST(Dpcm, EveryNibbleHasItsStep) {
    const std::array<int, 16> steps = {0, 1, 2, 4, 8, 16, 32, 64, 128, -1, -2, -4, -8, -16, -32, -64};
    for (int nibble = 0; nibble < 16; ++nibble) {
        const auto pcm = decodeDpcm(std::vector<std::uint8_t>{static_cast<std::uint8_t>(nibble)});
        EXPECT_EQ(pcm[1], static_cast<std::uint8_t>(0x80 + steps[nibble])) << nibble;
    }
}

TEST(StandIns, HoldTheDriversNineEnvelopesAndThreeAudibleDrums) {
    const DriverData data = standInDriverData();
    ASSERT_EQ(data.envelopes.size(), 9u);
    const std::array<std::size_t, 9> lengths = {23, 7, 17, 11, 42, 15, 28, 40, 17};
    for (std::size_t e = 0; e < 9; ++e) {
        EXPECT_EQ(data.envelopes[e].size(), lengths[e]) << "envelope " << e + 1;
        EXPECT_EQ(data.envelopes[e].back(), envelopeHold);
        EXPECT_EQ(std::ranges::count(data.envelopes[e], envelopeHold), 1);
    }
    EXPECT_EQ(data.envelopes[1], (std::vector<std::uint8_t>{0x00, 0x02, 0x04, 0x06, 0x08, 0x10, 0x80}));
    for (const auto& sample : data.samples) {
        ASSERT_FALSE(sample.empty());
        const auto [low, high] = std::ranges::minmax(sample);
        EXPECT_GT(high - low, 100);  // not silent
        // It fades out to the middle of the range, so it ends without a click.
        EXPECT_NEAR(sample.back(), 0x80, 4);
    }
}

}  // namespace
}  // namespace smpsforge::sound_driver
