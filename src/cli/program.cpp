#include "cli/program.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>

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

std::string systemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

std::string directoryOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void refuseNonRegularTarget(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return;  // nothing there yet
    if (!S_ISREG(status.st_mode)) {
        throw InputError(path + " is not a regular file; it is left as it is");
    }
}

void writeAll(int fd, std::span<const std::uint8_t> bytes, const std::string& path) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) throw InputError(systemError("cannot write", path));
        done += static_cast<std::size_t>(written);
    }
}

mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace

std::string versionLine(const std::string& programName) {
    return programName + " " + SMPSFORGE_VERSION;
}

void parseCommandLine(CLI::App& app, int argc, char** argv) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        throw EndProgram{0};
    } catch (const CLI::CallForVersion&) {
        std::cout << app.version() << "\n";
        throw EndProgram{0};
    } catch (const CLI::ParseError& error) {
        throw UsageError(std::string(error.what()) + " (see --help)");
    }
}

int runProgram(const std::string& programName, const std::function<int()>& body) {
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
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) throw InputError(systemError("cannot open", path));
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) throw InputError(systemError("cannot read", path));
    if (!S_ISREG(status.st_mode)) throw InputError(path + " is not a regular file");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(status.st_size));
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

void writeWholeFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    refuseNonRegularTarget(path);
    std::string temporary = directoryOf(path) + "/.smpsforge-XXXXXX";
    Descriptor file(::mkstemp(temporary.data()));
    if (file.get() < 0) throw InputError(systemError("cannot create a file beside", path));
    try {
        writeAll(file.get(), bytes, path);
        if (::fsync(file.get()) != 0) throw InputError(systemError("cannot write", path));
        if (::close(file.release()) != 0) throw InputError(systemError("cannot write", path));
        // mkstemp makes the file private; give it the mode a new file gets.
        ::chmod(temporary.c_str(), 0666 & ~currentUmask());
        if (::rename(temporary.c_str(), path.c_str()) != 0) {
            throw InputError(systemError("cannot write", path));
        }
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
}

}  // namespace smpsforge::cli
