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

// The red line a refused operation shows; empty when it was not refused.
std::string refusalOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const Refusal& refusal) {
        return refusal.message();
    }
    return {};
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
    std::filesystem::create_hard_link("song.xm", "P0C1.tmp");
    RunFiles files;
    files.protect("song.xm", "the module");
    EXPECT_EQ(refusalOf([&] { files.create("P0C1.tmp"); }),
              "P0C1.tmp is the module: rename it, the converter needs that name for itself");
    files.write("C2.tmp", Bytes{1});
    files.removeAll();
    EXPECT_EQ(testing::readFile("song.xm"), module);
    EXPECT_EQ(dir.files(), (std::set<std::string>{"song.xm", "P0C1.tmp"}));
}

TEST(RunFiles, NeverOpensALinkOrAnythingButAPlainFileAtATemporaryName) {
    InTempDir dir;
    const testing::TempDir elsewhere;
    const Bytes kept = {'k', 'e', 'p', 't'};
    testing::writeFile(elsewhere.file("target"), kept);
    std::filesystem::create_symlink(elsewhere.file("target"), "link.tmp");
    std::filesystem::create_symlink(elsewhere.file("nothing"), "dangling.tmp");
    std::filesystem::create_hard_link(elsewhere.file("target"), "second-name.tmp");
    ASSERT_EQ(mkfifo("pipe.tmp", 0600), 0);
    std::filesystem::create_directory("folder.tmp");
    RunFiles files;
    for (const char* name : {"link.tmp", "dangling.tmp", "second-name.tmp", "pipe.tmp"}) {
        EXPECT_EQ(refusalOf([&] { files.create(name); }),
                  std::string(name) +
                      " is in the way: it is not a file this converter made (a link, a pipe or "
                      "a device); move it away and start again");
    }
    EXPECT_EQ(codeOf([&] { files.create("folder.tmp"); }), 75) << "a directory, as before";
    files.removeAll();
    EXPECT_EQ(testing::readFile(elsewhere.file("target")), kept);
    EXPECT_FALSE(std::filesystem::exists(elsewhere.file("nothing")));
    EXPECT_EQ(dir.files(), (std::set<std::string>{"link.tmp", "dangling.tmp", "second-name.tmp",
                                                  "pipe.tmp", "folder.tmp"}));
}

TEST(RunFiles, AReplacementTakesThePlaceOfTheEarlierFileOnlyWhenItIsPutThere) {
    InTempDir dir;
    std::filesystem::create_directory("music");
    const Bytes earlier = {'o', 'l', 'd'};
    testing::writeFile("music/song.bin", earlier);
    {
        RunFiles files;
        File song = files.createReplacement("music/song.bin");
        song.write(Bytes{1, 2});
        EXPECT_EQ(testing::readFile("music/song.bin"), earlier) << "while it is written";
        files.removeAll();
        EXPECT_EQ(testing::readFile("music/song.bin"), earlier) << "a run that ends before";
        EXPECT_EQ(testing::TempDir::namesIn("music"), std::set<std::string>{"song.bin"});
    }
    RunFiles files;
    File song = files.createReplacement("music/song.bin");
    song.write(Bytes{1, 2});
    files.replace(song, "music/song.bin");
    files.removeAll();
    EXPECT_EQ(testing::readFile("music/song.bin"), (Bytes{1, 2}));
    EXPECT_EQ(testing::TempDir::namesIn("music"), std::set<std::string>{"song.bin"});

    std::filesystem::create_directory("song.bin");
    EXPECT_EQ(codeOf([&] { files.createReplacement("song.bin"); }), 75);
}

TEST(RunFiles, OneRunAtATimeClaimsTheCurrentDirectory) {
    InTempDir dir;
    {
        RunFiles first;
        RunFiles second;
        EXPECT_TRUE(first.claimCurrentDirectory());
        EXPECT_FALSE(second.claimCurrentDirectory());
    }
    RunFiles later;
    EXPECT_TRUE(later.claimCurrentDirectory()) << "the claim ends with its run";
}

TEST(Files, ANameWithAZeroByteReachesNoFile) {
    InTempDir dir;
    testing::writeFile("song.xm", {1});
    const std::string cut("song.xm\0abc", 11);
    EXPECT_EQ(codeOf([&] { checkReadable(cut); }), 53);
    EXPECT_FALSE(sameFile(cut, "song.xm"));
    RunFiles files;
    EXPECT_EQ(codeOf([&] { files.create(cut); }), 53);
    EXPECT_EQ(testing::readFile("song.xm"), (Bytes{1}));
}

}  // namespace
}  // namespace smpsforge
