#include "cli/program.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace smpsforge::cli {
namespace {

std::string contentOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

int parse(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    return runProgram("tool", [&] {
        CLI::App app("a tool");
        app.set_version_flag("--version", versionLine("tool"));
        std::string input;
        app.add_option("INPUT", input)->required();
        parseCommandLine(app, static_cast<int>(argv.size()), argv.data());
        return input == "bad" ? throw InputError("bad input") : 0;
    });
}

TEST(Program, ExitStatusesTellUsageFromInput) {
    EXPECT_EQ(parse({"tool", "song.bin"}), 0);
    EXPECT_EQ(parse({"tool", "--help"}), 0);
    EXPECT_EQ(parse({"tool", "--version"}), 0);
    EXPECT_EQ(parse({"tool"}), exitUsage);
    EXPECT_EQ(parse({"tool", "a", "b"}), exitUsage);
    EXPECT_EQ(parse({"tool", "--nonsense", "a"}), exitUsage);
    EXPECT_EQ(parse({"tool", "bad"}), exitBadInput);
}

TEST(Program, WritesAWholeFileAndReplacesAnEarlierOneOnlyThen) {
    smpsforge::testing::TempDir dir;
    const std::string path = (dir.path() / "out.bin").string();
    writeWholeFile(path, bytesOf("first"));
    writeWholeFile(path, bytesOf("second"));
    EXPECT_EQ(contentOf(path), "second");
    EXPECT_EQ(readWholeFile(path), bytesOf("second"));
    // Only the output is left in the directory: no temporary stays behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(Program, LeavesWhatIsNotARegularFileAlone) {
    smpsforge::testing::TempDir dir;
    const auto target = dir.path() / "target";
    std::ofstream(target) << "kept";
    const auto link = dir.path() / "link.bin";
    std::filesystem::create_symlink(target, link);
    std::filesystem::create_directory(dir.path() / "folder");
    ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);

    EXPECT_THROW(writeWholeFile(link.string(), bytesOf("x")), InputError);
    EXPECT_THROW(writeWholeFile((dir.path() / "folder").string(), bytesOf("x")), InputError);
    EXPECT_EQ(contentOf(target), "kept");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_THROW(readWholeFile((dir.path() / "pipe").string()), InputError);
    EXPECT_THROW(readWholeFile((dir.path() / "folder").string()), InputError);
    EXPECT_THROW(readWholeFile((dir.path() / "missing").string()), InputError);
}

TEST(Program, AnOutputNotCommittedLeavesTheEarlierFileAndNoTemporary) {
    smpsforge::testing::TempDir dir;
    const std::string path = dir.file("out.bin");
    writeWholeFile(path, bytesOf("kept"));
    {
        OutputFile output(path);
        output.write(bytesOf("half of it"));
    }
    EXPECT_EQ(contentOf(path), "kept");
    EXPECT_EQ(dir.files(), std::set<std::string>{"out.bin"});
}

// In a child: an output half written when a signal ends the program.
int statusOfAProgramEndedWhileWriting(const std::string& path, int signal) {
    const pid_t child = ::fork();
    if (child == 0) {
        runProgram("tool", [&] {
            OutputFile output(path);
            output.write(bytesOf("half of it"));
            std::raise(signal);
            return 0;
        });
        ::_exit(3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

TEST(Program, AnEndingSignalRemovesTheTemporaryAndEndsAsThatSignal) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(signal);
        smpsforge::testing::TempDir dir;
        const std::string path = dir.file("out.bin");
        writeWholeFile(path, bytesOf("kept"));
        const int status = statusOfAProgramEndedWhileWriting(path, signal);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(contentOf(path), "kept");
        EXPECT_EQ(dir.files(), std::set<std::string>{"out.bin"});
    }
}

}  // namespace
}  // namespace smpsforge::cli
