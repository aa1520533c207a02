#include "cli/program.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>

#include "platform/errno_codes.h"
#include "platform/file.h"
#include "platform/replacing_file.h"
#include "xm/xm_format.h"

#ifndef SMPSFORGE_VERSION
#define SMPSFORGE_VERSION "unknown"
#endif

namespace smpsforge::cli {
namespace {

// Leaves the program with a status from within the parsing, so that a main
// need not tell a finished --help from a run.
struct EndProgram {
    int status;
};

std::string systemError(const std::string& what, const std::string& path, int err) {
    return what + " " + path + ": " + std::strerror(err);
}

std::string systemError(const std::string& what, const std::string& path) {
    return systemError(what, path, errno);
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// The signals that end a companion program, whose handler removes the
// temporary of the open OutputFile, kept here for it.
constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constinit PendingTemporary pendingTemporary{endingSignals};

extern "C" void removeTemporaryAndEnd(int signal) {
    pendingTemporary.removeNow();
    // A core image of a program that was told to stop would be one more file
    // left behind.
    if (signal == SIGQUIT) {
        const struct rlimit noCore = {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void installSignalHandlers() {
    struct sigaction action = {};
    action.sa_handler = removeTemporaryAndEnd;
    sigemptyset(&action.sa_mask);
    for (const int signal : endingSignals) sigaddset(&action.sa_mask, signal);
    for (const int signal : endingSignals) sigaction(signal, &action, nullptr);
}

void refuseNonRegularTarget(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return;  // nothing there yet
    if (!S_ISREG(status.st_mode)) {
        throw InputError(path + " is not a regular file; it is left as it is");
    }
}

void refuseAnInput(const std::string& path, const std::vector<std::string>& inputs) {
    for (const std::string& input : inputs) {
        if (sameFile(path, input)) {
            throw InputError("the output " + path + " is the input " + input +
                             "; name another output (the input is left as it is)");
        }
    }
}

constexpr std::string_view temporaryPattern = ".smpsforge-XXXXXX";

// The output's temporary beside it, once the name is one that may be written.
ReplacingFile createBeside(const std::string& path, const std::vector<std::string>& inputs) {
    refuseNonRegularTarget(path);
    refuseAnInput(path, inputs);
    if (!PendingTemporary::fits(besideName(path, temporaryPattern))) {
        throw InputError("cannot create a file beside " + path + ": its name is too long");
    }
    try {
        return ReplacingFile::createUnique(path, temporaryPattern, &pendingTemporary);
    } catch (const SystemFailure& failure) {
        throw InputError(systemError("cannot create a file beside", path, failure.systemError()));
    }
}

// A regular file opened for reading, with its size.
struct OpenedInput {
    Descriptor file;
    std::size_t size;
};

OpenedInput openRegularFile(const std::string& path) {
    Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) throw InputError(systemError("cannot open", path));
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) throw InputError(systemError("cannot read", path));
    if (!S_ISREG(status.st_mode)) throw InputError(path + " is not a regular file");
    return {std::move(file), static_cast<std::size_t>(status.st_size)};
}

// Up to `count` bytes from the file's start; fewer when it is shorter.
std::vector<std::uint8_t> readUpTo(const Descriptor& file, std::size_t count, const std::string& path) {
    std::vector<std::uint8_t> bytes(count);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(file.get(), bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw InputError(systemError("cannot read", path));
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

bool beginsAsXmModule(std::span<const std::uint8_t> bytes) {
    const std::string_view signature = xm::identificationText;
    return bytes.size() >= signature.size() &&
           std::equal(signature.begin(), signature.end(), bytes.begin());
}

}  // namespace

std::string versionLine(const std::string& programName) {
    return programName + " " + SMPSFORGE_VERSION;
}

void parseCommandLine(CLI::App& app, int argc, char** argv) {
    const auto printAndEnd = [](const std::string& text) {
        std::cout << text << std::flush;
        if (!std::cout) throw InputError("cannot write to standard output");
        throw EndProgram{0};
    };
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        printAndEnd(app.help());
    } catch (const CLI::CallForVersion&) {
        printAndEnd(app.version() + "\n");
    } catch (const CLI::ParseError& error) {
        throw UsageError(std::string(error.what()) + " (see --help)");
    }
}

int runProgram(const std::string& programName, const std::function<int()>& body) {
    installSignalHandlers();
    try {
        return body();
    } catch (const EndProgram& end) {
        return end.status;
    } catch (const UsageError& error) {
        std::cerr << programName << ": " << error.what() << "\n";
        return exitUsage;
    } catch (const std::exception& error) {
        std::cerr << programName << ": " << error.what() << "\n";
        return exitBadInput;
    }
}

std::vector<std::uint8_t> readWholeFile(const std::string& path) {
    const OpenedInput input = openRegularFile(path);
    return readUpTo(input.file, input.size, path);
}

FileStart readFileStart(const std::string& path, std::size_t count) {
    const OpenedInput input = openRegularFile(path);
    return {readUpTo(input.file, std::min(input.size, count), path), input.size};
}

std::vector<std::uint8_t> readSongFile(const std::string& path) {
    const OpenedInput input = openRegularFile(path);
    // A larger file is read only as far as needed to say what it is.
    std::vector<std::uint8_t> bytes = readUpTo(input.file, std::min(input.size, largestSongFile), path);
    if (beginsAsXmModule(bytes)) {
        throw InputError(path + " is an XM module, not a song: convert it into one with smpsforge first");
    }
    if (input.size > largestSongFile) {
        throw InputError(path + " is no song: it holds " + std::to_string(input.size) +
                         " bytes, and a song's 16-bit pointers reach " +
                         std::to_string(largestSongFile) + " at most");
    }
    return bytes;
}

OutputFile::OutputFile(std::string path, const std::vector<std::string>& inputs)
    : file_(createBeside(path, inputs)) {}

OutputFile::~OutputFile() = default;

void OutputFile::write(std::span<const std::uint8_t> bytes) {
    try {
        file_.file().write(bytes);
    } catch (const SystemFailure& failure) {
        throw InputError(systemError("cannot write", path(), failure.systemError()));
    }
}

void OutputFile::commit() {
    try {
        file_.commit(ReplacingFile::Sync::toDisk);
    } catch (const SystemFailure& failure) {
        throw InputError(systemError("cannot write", path(), failure.systemError()));
    }
}

void writeWholeFile(const std::string& path, std::span<const std::uint8_t> bytes,
                    const std::vector<std::string>& inputs) {
    OutputFile output(path, inputs);
    output.write(bytes);
    output.commit();
}

}  // namespace smpsforge::cli
