#include "platform/buffered_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/failure.h"
#include "support/failure_code.h"
#include "support/temp_dir.h"
#include "support/xm_writer.h"

namespace smpsforge {
namespace {

using testing::failureCode;
using testing::InTempDir;

TEST(BufferedReader, ReadsAcrossItsBufferAndRefusesToReadPastTheEnd) {
    InTempDir dir;
    Bytes bytes(100);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
    testing::writeFile("data", bytes);
    BufferedReader reader(File::openForReading("data"), 7);
    EXPECT_EQ(reader.read(3), (Bytes{0, 1, 2}));
    reader.skip(20);
    EXPECT_EQ(reader.readByte(), 23);
    EXPECT_EQ(reader.read(10).back(), 33);
    EXPECT_EQ(reader.readUpTo(1000).size(), 66u);
    EXPECT_EQ(failureCode([&] { reader.readByte(); }), 62);
    EXPECT_EQ(failureCode([&] { reader.skip(1); }), 62);
}

TEST(BufferedReader, LooksAheadAcrossItsBufferUpToTheEnd) {
    InTempDir dir;
    Bytes bytes(20);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
    testing::writeFile("data", bytes);
    BufferedReader reader(File::openForReading("data"), 8);
    reader.skip(5);
    // Three bytes are left in the buffer; a look at six reads on behind them.
    const std::span<const std::uint8_t> ahead = reader.peek(6);
    ASSERT_GE(ahead.size(), 6u);
    EXPECT_EQ(Bytes(ahead.begin(), ahead.begin() + 6), (Bytes{5, 6, 7, 8, 9, 10}));
    reader.consume(4);
    EXPECT_EQ(reader.readByte(), 9) << "only what was consumed is read";
    reader.skip(7);
    EXPECT_EQ(Bytes(reader.peek(6).begin(), reader.peek(6).end()), (Bytes{17, 18, 19}))
        << "near the end a look shows what is left";
    EXPECT_EQ(failureCode([&] { reader.consume(4); }), 51) << "bytes never shown are not consumed";
    reader.consume(3);
    EXPECT_TRUE(reader.peek(1).empty());
    EXPECT_EQ(failureCode([&] { reader.peek(9); }), 51) << "no look beyond the buffer";
}

}  // namespace
}  // namespace smpsforge
