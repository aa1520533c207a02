#include "platform/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/failure.h"
#include "platform/run_files.h"
#include "support/failure_code.h"
#include "support/temp_dir.h"
#include "support/xm_writer.h"

namespace smpsforge {
namespace {

using testing::failureCode;
using testing::InTempDir;

TEST(Files, ReadingAndWritingFailWithTheirCodes) {
    InTempDir dir;
    std::filesystem::create_directory("folder");
    EXPECT_EQ(failureCode([] { checkReadable("nosuch"); }), 53);
    EXPECT_EQ(failureCode([] { checkReadable("folder"); }), 75) << "a directory is no file";
    // Nor a pipe or a device, and neither holds the open up: a pipe with no
    // writer would.
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    EXPECT_EQ(failureCode([] { checkReadable("pipe"); }), 75);
    EXPECT_EQ(failureCode([] { File::openRegularForReading("/dev/null"); }), 75);
    EXPECT_EQ(failureCode([] { File::create("nowhere/x.tmp"); }), 76);
    EXPECT_EQ(failureCode([] {
                  File full = File::create("/dev/full");
                  full.write(Bytes(10, 1));
              }),
              61);
    testing::writeFile("short", {1, 2, 3});
    EXPECT_EQ(failureCode([] { File::openForReading("short").readAt(1, 5); }), 62);
}

TEST(Files, ANameWithAZeroByteReachesNoFile) {
    InTempDir dir;
    testing::writeFile("song.xm", {1});
    const std::string cut("song.xm\0abc", 11);
    EXPECT_EQ(failureCode([&] { checkReadable(cut); }), 53);
    EXPECT_FALSE(sameFile(cut, "song.xm"));
    RunFiles files;
    EXPECT_EQ(failureCode([&] { files.create(cut); }), 53);
    EXPECT_EQ(testing::readFile("song.xm"), (Bytes{1}));
}

}  // namespace
}  // namespace smpsforge
