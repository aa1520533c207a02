#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "support/temp_dir.h"
#include "support/xm_writer.h"

namespace smpsforge {
namespace {

using testing::InTempDir;

int codeOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const Failure& failure) {
        return failure.code();
    }
    return 0;
}

TEST(ErrorCodes, FollowThePlatformsFailures) {
    InTempDir dir;
    std::filesystem::create_directory("folder");
    EXPECT_EQ(errorCodeForErrno(ENOENT, "nosuch.xm"), 53);
    EXPECT_EQ(errorCodeForErrno(ENOENT, "folder/nosuch.xm"), 53);
    EXPECT_EQ(errorCodeForErrno(ENOENT, "nowhere/song.xm"), 76);
    EXPECT_EQ(errorCodeForErrno(ENOTDIR, "song.xm/x"), 76);
    EXPECT_EQ(errorCodeForErrno(ENOSPC, "x"), 61);
    EXPECT_EQ(errorCodeForErrno(EDQUOT, "x"), 61);
    EXPECT_EQ(errorCodeForErrno(EACCES, "x"), 70);
    EXPECT_EQ(errorCodeForErrno(EROFS, "x"), 70);
    EXPECT_EQ(errorCodeForErrno(EMFILE, "x"), 67);
    EXPECT_EQ(errorCodeForErrno(EIO, "x"), 57);
    EXPECT_EQ(errorCodeForErrno(ENAMETOOLONG, "x"), 64);
    EXPECT_EQ(errorCodeForErrno(EISDIR, "x"), 75);
}

TEST(Files, ReadingAndWritingFailWithTheirCodes) {
    InTempDir dir;
    std::filesystem::create_directory("folder");
    EXPECT_EQ(codeOf([] { checkReadable("nosuch"); }), 53);
    EXPECT_EQ(codeOf([] { checkReadable("folder"); }), 75) << "a directory is no file";
    EXPECT_EQ(codeOf([] { File::create("nowhere/x.tmp"); }), 76);
    EXPECT_EQ(codeOf([] {
                  File full = File::create("/dev/full");
                  full.write(Bytes(10, 1));
              }),
              61);
    testing::writeFile("short", {1, 2, 3});
    EXPECT_EQ(codeOf([] { File::openForReading("short").readAt(1, 5); }), 62);
}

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
    EXPECT_EQ(codeOf([&] { reader.readByte(); }), 62);
    EXPECT_EQ(codeOf([&] { reader.skip(1); }), 62);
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
    EXPECT_EQ(codeOf([&] { reader.consume(4); }), 51) << "bytes never shown are not consumed";
    reader.consume(3);
    EXPECT_TRUE(reader.peek(1).empty());
    EXPECT_EQ(codeOf([&] { reader.peek(9); }), 51) << "no look beyond the buffer";
}

TEST(RunFiles, RemovesExactlyTheFilesTheRunWrote) {
    InTempDir dir;
    testing::writeFile("notes.tmp", {1});
    testing::writeFile("C2.tmp", {9, 9});
    RunFiles files;
    files.write("C1.tmp", Bytes{1, 2});
    files.write("C2.tmp", Bytes{3});  // an earlier file of the name is replaced
    EXPECT_EQ(files.read("C2.tmp"), (Bytes{3}));
    EXPECT_TRUE(files.read("notes.tmp").empty()) << "a file the run did not write counts as empty";
    files.removeAll();
    EXPECT_EQ(dir.files(), std::set<std::string>{"notes.tmp"});
}

TEST(RunFiles, RecordsThousandsOfNamesOnceEachInTheOrderOfCreation) {
    InTempDir dir;
    RunFiles files;
    std::vector<std::string> created;
    for (int pattern = 0; pattern < 100; ++pattern) {
        for (int channel = 1; channel <= 32; ++channel) {
            created.push_back("P" + std::to_string(pattern) + "C" + std::to_string(channel) +
                              ".tmp");
            files.write(created.back(), Bytes{});
        }
    }
    for (int pattern = 0; pattern < 100; pattern += 7) {
        files.write("P" + std::to_string(pattern) + "C3.tmp", Bytes{1});  // written again
    }
    EXPECT_EQ(files.names(), created);
    for (const std::string& name : created) EXPECT_TRUE(files.wrote(name)) << name;
    for (const char* name : {"P100C1.tmp", "P0C33.tmp", "P1C1.TMP", "", "C1.tmp"}) {
        EXPECT_FALSE(files.wrote(name)) << name;
    }
    files.removeAll();
    EXPECT_TRUE(dir.files().empty());
}

TEST(RunFiles, AppendsTheWholeContentWhateverLengthWasExpected) {
    InTempDir dir;
    testing::writeFile("notes.tmp", {7, 7});
    RunFiles files;
    files.write("P0C1.tmp", Bytes{1, 2, 3, 4});
    files.write("P0C2.tmp", Bytes{});
    struct Case {
        const char* name;
        std::size_t expected;
        Bytes appended;
    };
    const Case cases[] = {
        {"P0C1.tmp", 4, {1, 2, 3, 4}},
        {"P0C1.tmp", 3, {1, 2, 3, 4}},  // longer than expected
        {"P0C1.tmp", 6, {1, 2, 3, 4}},  // shorter than expected
        {"P0C2.tmp", 0, {}},
        {"notes.tmp", 2, {}},  // not the run's: empty
    };
    for (const Case& c : cases) {
        Bytes bytes{9};
        files.appendContent(c.name, bytes, c.expected);
        Bytes expected{9};
        expected.insert(expected.end(), c.appended.begin(), c.appended.end());
        EXPECT_EQ(bytes, expected) << c.name << " expected " << c.expected;
    }
}

TEST(RunFiles, NeverEmptiesAFileTheRunReads) {
    InTempDir dir;
    const Bytes module = {'X', 'M'};
    testing::writeFile("song.xm", module);
    std::filesystem::create_symlink("song.xm", "C1.tmp");
    std::filesystem::create_hard_link("song.xm", "P0C1.tmp");
    RunFiles files;
    files.protect("song.xm");
    for (const char* name : {"C1.tmp", "P0C1.tmp"}) {
        EXPECT_EQ(codeOf([&] { files.create(name); }), 75) << name;
    }
    files.write("C2.tmp", Bytes{1});
    files.removeAll();
    EXPECT_EQ(testing::readFile("song.xm"), module);
    EXPECT_EQ(dir.files(), (std::set<std::string>{"song.xm", "C1.tmp", "P0C1.tmp"}));
}

}  // namespace
}  // namespace smpsforge
