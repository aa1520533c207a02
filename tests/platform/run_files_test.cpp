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

std::string inTheWay(const std::string& name) {
    return name +
           " is in the way: it is not a file this converter made (a link, a pipe or a device); "
           "move it away and start again";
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

const RunFiles::Storage storages[] = {RunFiles::Storage::disk, RunFiles::Storage::memory};

std::string nameOf(RunFiles::Storage storage) {
    return storage == RunFiles::Storage::disk ? "on disk" : "in memory";
}

// In memory the run writes nothing, but is refused by what lies at a name
// just as on disk.
TEST(RunFiles, NeverEmptiesAFileTheRunReads) {
    for (const RunFiles::Storage storage : storages) {
        SCOPED_TRACE(nameOf(storage));
        InTempDir dir;
        const Bytes module = {'X', 'M'};
        const Bytes library(25, 7);
        testing::writeFile("song.xm", module);
        testing::writeFile("BATMAN1.tmp", library);
        std::filesystem::create_hard_link("song.xm", "P0C1.tmp");
        RunFiles files(storage);
        files.protect("song.xm", "the module");
        files.protect("BATMAN1.tmp", "the voice library");
        EXPECT_EQ(refusalOf([&] { files.create("P0C1.tmp"); }),
                  "P0C1.tmp is the module: rename it, the converter needs that name for itself");
        EXPECT_EQ(refusalOf([&] { files.create("BATMAN1.tmp"); }),
                  "BATMAN1.tmp is the voice library: rename it, the converter needs that name "
                  "for itself");
        files.write("C2.tmp", Bytes{1});
        files.removeAll();
        EXPECT_EQ(testing::readFile("song.xm"), module);
        EXPECT_EQ(testing::readFile("BATMAN1.tmp"), library);
        EXPECT_EQ(dir.files(), (std::set<std::string>{"song.xm", "P0C1.tmp", "BATMAN1.tmp"}));
    }
}

TEST(RunFiles, NeverOpensALinkOrAnythingButAPlainFileAtATemporaryName) {
    for (const RunFiles::Storage storage : storages) {
        SCOPED_TRACE(nameOf(storage));
        InTempDir dir;
        const testing::TempDir elsewhere;
        const Bytes kept = {'k', 'e', 'p', 't'};
        testing::writeFile(elsewhere.file("target"), kept);
        std::filesystem::create_symlink(elsewhere.file("target"), "link.tmp");
        std::filesystem::create_symlink(elsewhere.file("nothing"), "dangling.tmp");
        std::filesystem::create_hard_link(elsewhere.file("target"), "second-name.tmp");
        ASSERT_EQ(mkfifo("pipe.tmp", 0600), 0);
        std::filesystem::create_directory("folder.tmp");
        RunFiles files(storage);
        for (const char* name : {"link.tmp", "dangling.tmp", "second-name.tmp", "pipe.tmp"}) {
            EXPECT_EQ(refusalOf([&] { files.create(name); }), inTheWay(name));
        }
        EXPECT_EQ(failureCode([&] { files.create("folder.tmp"); }), 75) << "a directory, as before";
        // The song's replacement is held to the same rule.
        std::filesystem::create_symlink(elsewhere.file("target"),
                                        RunFiles::replacementNameFor("song.bin"));
        EXPECT_EQ(refusalOf([&] { files.createReplacement("song.bin"); }),
                  inTheWay(RunFiles::replacementNameFor("song.bin")));
        files.removeAll();
        EXPECT_EQ(testing::readFile(elsewhere.file("target")), kept);
        EXPECT_FALSE(std::filesystem::exists(elsewhere.file("nothing")));
        EXPECT_EQ(dir.files(),
                  (std::set<std::string>{"link.tmp", "dangling.tmp", "second-name.tmp", "pipe.tmp",
                                         "folder.tmp", RunFiles::replacementNameFor("song.bin")}));
    }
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
