// The run's files and their rules, over both storages: every test runs on
// the disk and in memory, and the memory run is refused exactly where the
// disk run is, by what lies at each name on the disk. Only where the files
// end up differs: on the disk, or in memory with the disk left as it was.
// A run in a directory of its own is held to the same rules there.
#include "platform/run_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "core/failure.h"
#include "platform/directory_store.h"
#include "platform/disk_store.h"
#include "platform/memory_store.h"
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

std::string isTheUsers(const std::string& name, const std::string& what) {
    return name + " is " + what + ": rename it, the converter needs that name for itself";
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

template <typename Storage>
class RunFilesIn : public ::testing::Test {
protected:
    static constexpr bool onDisk = std::is_same_v<Storage, DiskStore>;
    static std::unique_ptr<RunStorage> storage() { return std::make_unique<Storage>(); }
    // What replaced the file at `path`: the disk's file, or the bytes in
    // memory (the disk's file then untouched).
    static std::optional<Bytes> replaced(const RunFiles& files, const std::string& path) {
        if (onDisk) {
            if (!std::filesystem::exists(path)) return std::nullopt;
            return testing::readFile(path);
        }
        return files.replacedContent(path);
    }
    InTempDir dir;
};

struct StorageName {
    template <typename Storage>
    static std::string GetName(int) {
        return std::is_same_v<Storage, DiskStore> ? "OnDisk" : "InMemory";
    }
};
using Storages = ::testing::Types<DiskStore, MemoryStore>;
TYPED_TEST_SUITE(RunFilesIn, Storages, StorageName);

TYPED_TEST(RunFilesIn, RemovesExactlyTheFilesTheRunWrote) {
    testing::writeFile("notes.tmp", {1});
    testing::writeFile("C2.tmp", {9, 9});
    RunFiles files(this->storage());
    files.write("C1.tmp", Bytes{1, 2});
    files.write("C2.tmp", Bytes{3});  // an earlier file of the name is replaced
    EXPECT_EQ(files.read("C2.tmp"), (Bytes{3}));
    EXPECT_TRUE(files.read("notes.tmp").empty()) << "a file the run did not write counts as empty";
    EXPECT_EQ(std::filesystem::exists("C1.tmp"), this->onDisk);
    files.removeAll();
    if (this->onDisk) {
        EXPECT_EQ(this->dir.files(), std::set<std::string>{"notes.tmp"});
    } else {
        EXPECT_EQ(this->dir.files(), (std::set<std::string>{"notes.tmp", "C2.tmp"}));
        EXPECT_EQ(testing::readFile("C2.tmp"), (Bytes{9, 9})) << "the disk is only read";
    }
}

// A file of the run opens for reading; a file of that name the run did not
// write does not.
TYPED_TEST(RunFilesIn, OpensOnlyItsOwnFilesForReading) {
    testing::writeFile("C2.tmp", {9, 9});
    RunFiles files(this->storage());
    files.write("C1.tmp", Bytes{1, 2, 3, 4, 5, 6});
    std::optional<File> own = files.openOwn("C1.tmp");
    ASSERT_TRUE(own);
    EXPECT_EQ(own->length(), 6u);
    EXPECT_EQ(own->readAt(2, 3), (Bytes{3, 4, 5}));
    EXPECT_EQ(failureCode([&] { own->readAt(4, 3); }), 62);
    EXPECT_FALSE(files.openOwn("C2.tmp"));
    // Written again, the file is emptied where it is, for its readers too.
    File again = files.create("C1.tmp");
    EXPECT_EQ(own->length(), 0u);
    again.write(Bytes{7});
    EXPECT_EQ(files.read("C1.tmp"), (Bytes{7}));
}

TYPED_TEST(RunFilesIn, RecordsThousandsOfNamesOnceEachInTheOrderOfCreation) {
    RunFiles files(this->storage());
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
    EXPECT_EQ(this->dir.files().size(), this->onDisk ? created.size() : 0u);
    files.removeAll();
    EXPECT_TRUE(this->dir.files().empty());
}

TYPED_TEST(RunFilesIn, AppendsTheWholeContentWhateverLengthWasExpected) {
    testing::writeFile("notes.tmp", {7, 7});
    RunFiles files(this->storage());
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

// The user's files keep their names: the module named like a working file,
// or reaching one through a second name, and the voice library named like
// one are refused, and nothing of them is lost.
TYPED_TEST(RunFilesIn, NeverEmptiesAFileTheRunReads) {
    const Bytes module = {'X', 'M'};
    const Bytes library(25, 7);
    testing::writeFile("C1.tmp", module);
    testing::writeFile("song.xm", module);
    testing::writeFile("BATMAN1.tmp", library);
    std::filesystem::create_hard_link("song.xm", "P0C1.tmp");
    RunFiles files(this->storage());
    files.protect("C1.tmp", "the module");
    files.protect("song.xm", "the module");
    files.protect("BATMAN1.tmp", "the voice library");
    files.protect("missing.voices", "the voice library");  // nothing to keep
    EXPECT_EQ(refusalOf([&] { files.create("C1.tmp"); }), isTheUsers("C1.tmp", "the module"));
    EXPECT_EQ(refusalOf([&] { files.create("P0C1.tmp"); }), isTheUsers("P0C1.tmp", "the module"));
    EXPECT_EQ(refusalOf([&] { files.create("BATMAN1.tmp"); }),
              isTheUsers("BATMAN1.tmp", "the voice library"));
    EXPECT_FALSE(files.wrote("C1.tmp")) << "a refused name is not the run's to remove";
    files.write("C2.tmp", Bytes{1});
    files.removeAll();
    for (const char* name : {"C1.tmp", "song.xm", "P0C1.tmp"}) {
        EXPECT_EQ(testing::readFile(name), module) << name;
    }
    EXPECT_EQ(testing::readFile("BATMAN1.tmp"), library);
    EXPECT_EQ(this->dir.files(),
              (std::set<std::string>{"C1.tmp", "song.xm", "P0C1.tmp", "BATMAN1.tmp"}));
}

TYPED_TEST(RunFilesIn, NeverOpensALinkOrAnythingButAPlainFileAtATemporaryName) {
    const testing::TempDir elsewhere;
    const Bytes kept = {'k', 'e', 'p', 't'};
    testing::writeFile(elsewhere.file("target"), kept);
    std::filesystem::create_symlink(elsewhere.file("target"), "link.tmp");
    std::filesystem::create_symlink(elsewhere.file("nothing"), "dangling.tmp");
    std::filesystem::create_hard_link(elsewhere.file("target"), "second-name.tmp");
    ASSERT_EQ(mkfifo("pipe.tmp", 0600), 0);
    std::filesystem::create_directory("folder.tmp");
    RunFiles files(this->storage());
    for (const char* name : {"link.tmp", "dangling.tmp", "second-name.tmp", "pipe.tmp"}) {
        EXPECT_EQ(refusalOf([&] { files.create(name); }), inTheWay(name));
    }
    EXPECT_EQ(failureCode([&] { files.create("folder.tmp"); }), 75) << "a directory, as before";
    EXPECT_EQ(failureCode([&] { files.create(std::string("C1.tmp\0x", 8)); }), 53);
    // The song's replacement is held to the same rule.
    std::filesystem::create_symlink(elsewhere.file("target"),
                                    RunFiles::replacementNameFor("song.bin"));
    EXPECT_EQ(refusalOf([&] { files.createReplacement("song.bin"); }),
              inTheWay(RunFiles::replacementNameFor("song.bin")));
    files.removeAll();
    EXPECT_EQ(testing::readFile(elsewhere.file("target")), kept);
    EXPECT_FALSE(std::filesystem::exists(elsewhere.file("nothing")));
    EXPECT_EQ(this->dir.files(),
              (std::set<std::string>{"link.tmp", "dangling.tmp", "second-name.tmp", "pipe.tmp",
                                     "folder.tmp", RunFiles::replacementNameFor("song.bin")}));
}

TYPED_TEST(RunFilesIn, AReplacementTakesThePlaceOfTheEarlierFileOnlyWhenItIsPutThere) {
    std::filesystem::create_directory("music");
    const Bytes earlier = {'o', 'l', 'd'};
    testing::writeFile("music/song.bin", earlier);
    {
        RunFiles files(this->storage());
        File& song = files.createReplacement("music/song.bin");
        song.write(Bytes{1, 2});
        EXPECT_EQ(testing::readFile("music/song.bin"), earlier) << "while it is written";
        files.removeAll();
        EXPECT_EQ(testing::readFile("music/song.bin"), earlier) << "a run that ends before";
        EXPECT_EQ(testing::TempDir::namesIn("music"), std::set<std::string>{"song.bin"});
        EXPECT_FALSE(files.replacedContent("music/song.bin"));
    }
    RunFiles files(this->storage());
    File& song = files.createReplacement("music/song.bin");
    song.write(Bytes{1, 2});
    files.replace();
    files.removeAll();
    EXPECT_EQ(this->replaced(files, "music/song.bin"), (Bytes{1, 2}));
    if (!this->onDisk) {
        EXPECT_EQ(testing::readFile("music/song.bin"), earlier) << "the disk is only read";
    }
    EXPECT_EQ(testing::TempDir::namesIn("music"), std::set<std::string>{"song.bin"});

    std::filesystem::create_directory("song.bin");
    EXPECT_EQ(failureCode([&] { files.createReplacement("song.bin"); }), 75);
}

// What the run is given is opened as a regular file or refused at once,
// and two names are one file however they are spelt.
TYPED_TEST(RunFilesIn, OpensTheUsersFilesAndTellsTheSameFileUnderAnyName) {
    testing::writeFile("song.xm", {'X', 'M'});
    std::filesystem::create_directory("folder");
    ASSERT_EQ(mkfifo("pipe.xm", 0600), 0);
    std::filesystem::create_hard_link("song.xm", "song.bin");
    std::filesystem::create_symlink("song.xm", "link.xm");
    testing::writeFile("other.xm", {'X', 'M'});
    RunFiles files(this->storage());
    EXPECT_EQ(files.openGiven("song.xm").readAll(), (Bytes{'X', 'M'}));
    const std::vector<std::string> refused = {"missing.xm", "folder", "pipe.xm", "",
                                              "nowhere/song.xm", std::string("song.xm\0x", 9)};
    for (const std::string& name : refused) {
        EXPECT_EQ(refusalOf([&] { files.requireGiven(name, "File doesn't exist"); }),
                  "File doesn't exist")
            << name;
    }
    EXPECT_EQ(refusalOf([&] { files.requireGiven("song.xm", "File doesn't exist"); }), "");
    const std::string throughParent = "../" + this->dir.path().filename().string() + "/song.xm";
    for (const std::string& name : {std::string("song.bin"), std::string("./song.xm"),
                                    std::string("link.xm"), throughParent}) {
        EXPECT_TRUE(files.sameFile("song.xm", name)) << name;
    }
    EXPECT_FALSE(files.sameFile("song.xm", "other.xm")) << "the same bytes are another file";
    EXPECT_FALSE(files.sameFile("missing.xm", "missing.xm")) << "no file at all";
}

// The room for the files to come is the disk's question: a run in memory
// writes none of them there.
TYPED_TEST(RunFilesIn, StopsAsADiskFullWhereTheFilesToComeHaveNoRoom) {
    RunFiles files(this->storage());
    files.setFreeSpaceQuery([] { return std::optional<FreeSpace>(FreeSpace{8192, 4096}); });
    EXPECT_EQ(failureCode([&] { files.requireRoom(2, 4096); }), 0) << "two blocks, exactly";
    EXPECT_EQ(failureCode([&] { files.requireRoom(2, 4097); }), this->onDisk ? 61 : 0)
        << "a file takes whole blocks";
    EXPECT_EQ(failureCode([&] { files.requireRoom(3, 1); }), this->onDisk ? 61 : 0);
    EXPECT_EQ(failureCode([&] { files.requireRoom(0, 1u << 30); }), 0) << "no files, no room";
}

TYPED_TEST(RunFilesIn, OneRunAtATimeClaimsTheCurrentDirectory) {
    {
        RunFiles first(this->storage());
        RunFiles second(this->storage());
        EXPECT_TRUE(first.claimCurrentDirectory());
        EXPECT_EQ(second.claimCurrentDirectory(), !this->onDisk)
            << "only a run on the disk shares the directory with another";
    }
    RunFiles later(this->storage());
    EXPECT_TRUE(later.claimCurrentDirectory()) << "the claim ends with its run";
}

// In memory, the bytes provided stand for the user's file, whether or not
// the disk holds one of that name, and such a name is a file of its own:
// kept from the run's files as the disk's would be.
TEST(RunFilesInMemory, AFileProvidedIsTheUsersUnderItsNameAsOnTheDisk) {
    InTempDir dir;
    const Bytes module = {'X', 'M', 1};
    const Bytes onDisk = {'X', 'M', 2};
    testing::writeFile("song.xm", onDisk);
    RunFiles files(RunFiles::Storage::memory);
    files.provide("C1.tmp", module);
    files.provide("song.xm", module);
    EXPECT_EQ(refusalOf([&] { files.requireGiven("C1.tmp", "File doesn't exist"); }), "");
    EXPECT_EQ(files.openGiven("C1.tmp").readAll(), module);
    EXPECT_EQ(files.openGiven("song.xm").readAll(), module) << "in place of the disk's";
    EXPECT_EQ(files.openGiven("./song.xm").readAll(), onDisk) << "only under its name";
    EXPECT_TRUE(files.sameFile("C1.tmp", "C1.tmp"));
    EXPECT_FALSE(files.sameFile("C1.tmp", "song.xm"));
    EXPECT_TRUE(files.sameFile("song.xm", "./song.xm")) << "the disk's file, as the disk tells";
    EXPECT_EQ(refusalOf([&] { files.requireGiven(std::string("C1.tmp\0", 7), "no"); }), "no");
    files.protect("C1.tmp", "the module");
    EXPECT_EQ(refusalOf([&] { files.create("C1.tmp"); }), isTheUsers("C1.tmp", "the module"));
    // A file the run wrote is what a later question of the user's reads, as
    // on the disk, where the run's file took that name.
    files.write("C2.tmp", Bytes{5});
    EXPECT_EQ(files.openGiven("C2.tmp").readAll(), (Bytes{5}));
    files.removeAll();
    EXPECT_EQ(dir.files(), std::set<std::string>{"song.xm"});
    EXPECT_EQ(testing::readFile("song.xm"), onDisk);
}

TEST(RunFilesOnDisk, IsGivenNoFilesInPlaceOfTheDisks) {
    RunFiles files;
    EXPECT_THROW(files.provide("song.xm", Bytes{1}), std::logic_error);
    EXPECT_FALSE(files.replacedContent("song.xm"));
}

// A run in a directory of its own: its files lie there, not in the current
// directory, where the user's files are read by their names as given.
TEST(RunFilesInItsOwnDirectory, KeepsItsFilesThereAndReadsTheUsersByTheirNames) {
    InTempDir dir;
    const testing::TempDir work;
    const Bytes module = {'X', 'M'};
    testing::writeFile("C1.tmp", module);
    RunFiles files(std::make_unique<DirectoryStore>(work.path().string()));
    EXPECT_TRUE(files.claimCurrentDirectory());
    files.protect("C1.tmp", "the module");
    files.write("C1.tmp", Bytes{1, 2});  // the module's name, but not its place
    files.write("P0C1.tmp", Bytes{3});
    EXPECT_EQ(files.read("C1.tmp"), (Bytes{1, 2}));
    EXPECT_EQ(files.openGiven("C1.tmp").readAll(), module);
    Bytes appended;
    files.appendContent("P0C1.tmp", appended, 1);
    EXPECT_EQ(appended, (Bytes{3}));
    EXPECT_EQ(work.files(), (std::set<std::string>{"C1.tmp", "P0C1.tmp"}));
    files.removeAll();
    EXPECT_TRUE(work.files().empty());
    EXPECT_EQ(dir.files(), std::set<std::string>{"C1.tmp"});
    EXPECT_EQ(testing::readFile("C1.tmp"), module);
}

// What lies in the directory is held to the run's rule for its names.
TEST(RunFilesInItsOwnDirectory, NeverOpensALinkOrAFileOfTheUsersThere) {
    InTempDir dir;
    const testing::TempDir work;
    const Bytes module = {'X', 'M'};
    testing::writeFile("song.xm", module);
    std::filesystem::create_symlink(dir.file("song.xm"), work.file("link.tmp"));
    std::filesystem::create_hard_link("song.xm", work.file("P0C1.tmp"));
    RunFiles files(std::make_unique<DirectoryStore>(work.path().string()));
    files.protect("song.xm", "the module");
    EXPECT_EQ(refusalOf([&] { files.create("link.tmp"); }), inTheWay("link.tmp"));
    EXPECT_EQ(refusalOf([&] { files.create("P0C1.tmp"); }), isTheUsers("P0C1.tmp", "the module"));
    files.removeAll();
    EXPECT_EQ(testing::readFile("song.xm"), module);
    EXPECT_EQ(work.files(), (std::set<std::string>{"link.tmp", "P0C1.tmp"}));
}

// The song does not take the place of the file of its name: it stays in the
// directory, where its content is read, until the directory goes.
TEST(RunFilesInItsOwnDirectory, KeepsTheSongThereForItsContent) {
    InTempDir dir;
    const Bytes earlier = {'o', 'l', 'd'};
    testing::writeFile("song.bin", earlier);
    const std::string kept = RunFiles::replacementNameFor("song.bin");
    {
        const testing::TempDir work;
        RunFiles files(std::make_unique<DirectoryStore>(work.path().string()));
        files.createReplacement("song.bin").write(Bytes{1, 2});
        EXPECT_EQ(work.files(), std::set<std::string>{kept}) << "while it is written";
        files.removeAll();
        EXPECT_TRUE(work.files().empty()) << "a run that ends before";
        EXPECT_FALSE(files.replacedContent("song.bin"));
    }
    const testing::TempDir work;
    RunFiles files(std::make_unique<DirectoryStore>(work.path().string()));
    files.createReplacement("song.bin").write(Bytes{1, 2});
    files.replace();
    files.removeAll();
    EXPECT_EQ(files.replacedContent("song.bin"), (Bytes{1, 2}));
    EXPECT_FALSE(files.replacedContent("other.bin"));
    EXPECT_EQ(work.files(), std::set<std::string>{kept});
    EXPECT_EQ(dir.files(), std::set<std::string>{"song.bin"});
    EXPECT_EQ(testing::readFile("song.bin"), earlier);

    std::filesystem::create_directory("folder.bin");
    EXPECT_EQ(failureCode([&] { files.createReplacement("folder.bin"); }), 75)
        << "a directory at the song's name, as on the disk";
}

// The room asked for is the directory's; no other run uses it, so none is
// kept out.
TEST(RunFilesInItsOwnDirectory, StopsAsADiskFullWhereTheFilesToComeHaveNoRoom) {
    InTempDir dir;
    const testing::TempDir work;
    RunFiles files(std::make_unique<DirectoryStore>(work.path().string()));
    files.setFreeSpaceQuery([] { return std::optional<FreeSpace>(FreeSpace{8192, 4096}); });
    EXPECT_EQ(failureCode([&] { files.requireRoom(2, 4096); }), 0);
    EXPECT_EQ(failureCode([&] { files.requireRoom(2, 4097); }), 61);
    RunFiles other(std::make_unique<DirectoryStore>(work.path().string()));
    EXPECT_TRUE(files.claimCurrentDirectory());
    EXPECT_TRUE(other.claimCurrentDirectory());
}

}  // namespace
}  // namespace smpsforge
