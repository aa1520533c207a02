#include "platform/replacing_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/errno_codes.h"
#include "support/temp_dir.h"
#include "support/xm_writer.h"

namespace smpsforge {
namespace {

using testing::InTempDir;
using testing::TempDir;
namespace fs = std::filesystem;

constexpr int handled[] = {SIGINT, SIGTERM};

mode_t modeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

TEST(BesideName, IsTheLeafInTheDirectoryOfThePath) {
    EXPECT_EQ(besideName("song.bin", "x.tmp"), "x.tmp");
    EXPECT_EQ(besideName("music/song.bin", "x.tmp"), "music/x.tmp");
    EXPECT_EQ(besideName("/song.bin", "x.tmp"), "/x.tmp");
    EXPECT_EQ(besideName("a/b/", "x.tmp"), "a/b/x.tmp");
}

// The earlier file keeps its bytes until the new one is whole, and the new
// one gets the mode of any new file, not mkstemp's private one.
TEST(ReplacingFile, TakesThePlaceOfTheTargetOnlyWhenCommitted) {
    InTempDir dir;
    fs::create_directory("music");
    testing::writeFile("music/song.bin", {'o', 'l', 'd'});
    const mode_t previous = ::umask(022);
    ReplacingFile output = ReplacingFile::createUnique("music/song.bin", ".out-XXXXXX");
    EXPECT_EQ(fs::path(output.temporary()).parent_path(), "music");
    EXPECT_TRUE(fs::path(output.temporary()).filename().string().starts_with(".out-"));
    output.file().write(Bytes{1, 2, 3});
    EXPECT_EQ(testing::readFile("music/song.bin"), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(TempDir::namesIn("music").size(), 2u);
    output.commit(ReplacingFile::Sync::toDisk);
    ::umask(previous);
    EXPECT_EQ(testing::readFile("music/song.bin"), (Bytes{1, 2, 3}));
    EXPECT_EQ(modeOf("music/song.bin"), 0644u);
    EXPECT_EQ(TempDir::namesIn("music"), std::set<std::string>{"song.bin"});
    output.discard();
    EXPECT_EQ(testing::readFile("music/song.bin"), (Bytes{1, 2, 3})) << "committed, it stays";
}

TEST(ReplacingFile, LeavesNoTemporaryAndTheEarlierFileWhenDroppedOrRefused) {
    InTempDir dir;
    testing::writeFile("song.bin", {'o', 'l', 'd'});
    {
        ReplacingFile output = ReplacingFile::createUnique("song.bin", ".out-XXXXXX");
        output.file().write(Bytes{1});
    }
    EXPECT_EQ(dir.files(), std::set<std::string>{"song.bin"});
    // A directory that the rename cannot replace: the failure of its errno,
    // the temporary left for discard to remove.
    fs::create_directories("full/inside");
    ReplacingFile output = ReplacingFile::createUnique("full", ".out-XXXXXX");
    try {
        output.commit(ReplacingFile::Sync::none);
        ADD_FAILURE() << "renamed over a directory that holds a file";
    } catch (const SystemFailure& failure) {
        EXPECT_EQ(failure.code(), 75) << failure.what();
    }
    EXPECT_EQ(dir.files().size(), 3u);
    output.discard();
    EXPECT_EQ(dir.files(), (std::set<std::string>{"song.bin", "full"}));
    try {
        ReplacingFile::createUnique("nowhere/song.bin", ".out-XXXXXX");
        ADD_FAILURE() << "created in a directory that does not exist";
    } catch (const SystemFailure& failure) {
        EXPECT_EQ(failure.code(), 76);
        EXPECT_EQ(failure.systemError(), ENOENT);
    }
}

// A file its owner created at a name of its own choosing is put in place,
// or removed, the same way.
TEST(ReplacingFile, PutsAFileItsOwnerCreatedInPlace) {
    InTempDir dir;
    testing::writeFile("song.bin", {'o', 'l', 'd'});
    {
        ReplacingFile output("song.bin", "fixed.tmp", File::create("fixed.tmp"));
        output.file().write(Bytes{4});
    }
    EXPECT_EQ(dir.files(), std::set<std::string>{"song.bin"});
    ReplacingFile output("song.bin", "fixed.tmp", File::create("fixed.tmp"));
    output.file().write(Bytes{5});
    output.commit(ReplacingFile::Sync::none);
    EXPECT_EQ(testing::readFile("song.bin"), (Bytes{5}));
    EXPECT_EQ(dir.files(), std::set<std::string>{"song.bin"});
}

// What a signal handler finds: the temporary being written, and nothing
// once it is in place or gone.
TEST(PendingTemporary, HoldsTheTemporaryBeingWrittenForItsHandler) {
    InTempDir dir;
    PendingTemporary pending{handled};
    testing::writeFile("song.bin", {'o', 'l', 'd'});
    {
        ReplacingFile output = ReplacingFile::createUnique("song.bin", ".out-XXXXXX", &pending);
        EXPECT_THROW(ReplacingFile::createUnique("other.bin", ".out-XXXXXX", &pending),
                     std::logic_error);
        EXPECT_EQ(dir.files().size(), 2u) << "no second temporary";
        pending.removeNow();  // as the handler does
        EXPECT_EQ(dir.files(), std::set<std::string>{"song.bin"});
    }
    ReplacingFile output = ReplacingFile::createUnique("song.bin", ".out-XXXXXX", &pending);
    output.file().write(Bytes{7});
    output.commit(ReplacingFile::Sync::none);
    pending.removeNow();
    EXPECT_EQ(testing::readFile("song.bin"), (Bytes{7})) << "nothing pending once renamed";
    ReplacingFile next = ReplacingFile::createUnique("next.bin", ".out-XXXXXX", &pending);
    next.discard();
    EXPECT_NO_THROW(ReplacingFile::createUnique("last.bin", ".out-XXXXXX", &pending))
        << "nothing pending once removed";
    EXPECT_FALSE(PendingTemporary::fits(std::string(PendingTemporary::longestName + 1, 'a')));
    EXPECT_TRUE(PendingTemporary::fits(std::string(PendingTemporary::longestName, 'a')));
}

}  // namespace
}  // namespace smpsforge
