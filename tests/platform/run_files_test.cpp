#include "platform/run_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "support/failure_code.h"
#include "support/temp_dir.h"
#include "support/xm_writer.h"

namespace smpsforge {
namespace {

using testing::failureCode;
using testing::InTempDir;

// The red line a refused operation shows; empty when it was not refused.
std::string refusalOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const Refusal& refusal) {
        return refusal.message();
    }
    return {};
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

// A file of the run opens for reading wherever the run keeps its files; a
// file of that name the run did not write does not.
TEST(RunFiles, OpensOnlyItsOwnFilesForReadingOnDiskAndInMemory) {
    for (const RunFiles::Storage storage : {RunFiles::Storage::disk, RunFiles::Storage::memory}) {
        SCOPED_TRACE(storage == RunFiles::Storage::disk ? "disk" : "memory");
        InTempDir dir;
        testing::writeFile("C2.tmp", {9, 9});
        RunFiles files(storage);
        files.write("C1.tmp", Bytes{1, 2, 3, 4, 5, 6});
        std::optional<File> own = files.openOwn("C1.tmp");
        ASSERT_TRUE(own);
        EXPECT_EQ(own->length(), 6u);
        EXPECT_EQ(own->readAt(2, 3), (Bytes{3, 4, 5}));
        EXPECT_FALSE(files.openOwn("C2.tmp"));
        EXPECT_EQ(std::filesystem::exists("C1.tmp"), storage == RunFiles::Storage::disk);
    }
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
    EXPECT_EQ(failureCode([&] { files.create("folder.tmp"); }), 75) << "a directory, as before";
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
    EXPECT_EQ(failureCode([&] { files.createReplacement("song.bin"); }), 75);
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

}  // namespace
}  // namespace smpsforge
