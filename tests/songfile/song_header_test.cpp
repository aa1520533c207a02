#include "songfile/song_header.h"

#include <gtest/gtest.h>

#include "support/byte_strings.h"

namespace smpsforge {
namespace {

using testing::sameBytes;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t V = 'V', D = 'D', F = 'F', P = 'P', bang = '!';

TEST(SongHeader, WithoutChannelsHoldsOnlyTheCountsTimingAndDacEntry) {
    const Bytes expected = {
        V, bang,        // 0: voice pointer, not yet known
        0x01,           // 2: FM channels + the DAC channel
        0x00,           // 3: PSG channels
        0x03, 0x02,     // 4: tempo divider, tempo
        D, bang, 0, 0,  // 6: DAC entry
    };
    EXPECT_TRUE(sameBytes(SongHeader{}.bytes(), expected));
}

TEST(SongHeader, LaysOutFmEntriesThenPsgEntriesWithTheirSettings) {
    SongHeader header;
    header.addFm({0xFF, 10});
    header.addFm({0x80, 255});
    header.addPsg({0x0C, 1});
    header.addPsg({0x23, 2});
    const Bytes expected = {
        V, bang, 0x03, 0x02, 0x03, 0x02,  // 0: voice pointer, 2+1 and 2 channels, timing
        D, bang, 0, 0,                    // 6: DAC
        F, bang, 0xFF, 10,                // 10: FM1
        F, bang, 0x80, 255,               // 14: FM2
        P, bang, 0x0C, 1, 0, 0,           // 18: PSG1
        P, bang, 0x23, 2, 0, 0,           // 24: PSG2
    };
    EXPECT_TRUE(sameBytes(header.bytes(), expected));
}

TEST(SongHeader, PointerOffsetsLandOnTheirPlaceholders) {
    SongHeader header;
    for (int i = 0; i < 6; ++i) header.addFm({0, 0});
    for (int j = 0; j < 3; ++j) header.addPsg({0, 0});
    const Bytes bytes = header.bytes();
    ASSERT_EQ(bytes.size(), 52u);  // the largest header: 10 + 4 * 6 + 6 * 3
    EXPECT_EQ(bytes.at(song_layout::voicePointerOffset), V);
    EXPECT_EQ(bytes.at(song_layout::dacPointerOffset), D);
    for (int i = 1; i <= 6; ++i) {
        EXPECT_EQ(bytes.at(song_layout::fmPointerOffset(i)), F) << "FM" << i;
        EXPECT_EQ(bytes.at(song_layout::fmPointerOffset(i) + 1), bang) << "FM" << i;
    }
    for (int j = 1; j <= 3; ++j) {
        EXPECT_EQ(bytes.at(song_layout::psgPointerOffset(6, j)), P) << "PSG" << j;
        EXPECT_EQ(bytes.at(song_layout::psgPointerOffset(6, j) + 1), bang) << "PSG" << j;
    }
}

TEST(SongHeader, TranspositionIsStoredAsOneByteWithNegativesFromTheTop) {
    const struct {
        int semitones;
        std::uint8_t stored;
    } cases[] = {{0, 0x00}, {1, 0x01}, {12, 0x0C}, {128, 0x80},
                 {-1, 0xFF}, {-12, 0xF4}, {-127, 0x81}};
    for (const auto& c : cases) {
        EXPECT_EQ(song_layout::transpositionByte(c.semitones), c.stored) << c.semitones;
    }
}

}  // namespace
}  // namespace smpsforge
