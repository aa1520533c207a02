#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace smpsforge::cli {

// Exit statuses of the companion programs.
inline constexpr int exitBadInput = 1;
inline constexpr int exitUsage = 2;

// A command line that cannot be carried out as given.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An input the program cannot read or accept.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "name version", as --version prints it.
std::string versionLine(const std::string& programName);

// Parses the command line; --help and --version print and end the program
// with status 0, a usage error prints one line and ends it with status 2.
void parseCommandLine(CLI::App& app, int argc, char** argv);

// Runs the body of a companion program. Whatever failure leaves it is one
// line "name: what" on standard error and its exit status: 2 for a usage
// error, 1 for everything else.
int runProgram(const std::string& programName, const std::function<int()>& body);

// The whole of a regular file; anything else (a directory, a pipe, a
// missing file) is an InputError naming it.
std::vector<std::uint8_t> readWholeFile(const std::string& path);

// Writes a file so that an earlier file of that name is replaced only once
// the new one is whole: the bytes go to a temporary in the same directory,
// which is then renamed over the name. A name that holds a directory or
// another non-regular file is refused, and nothing is left behind.
void writeWholeFile(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace smpsforge::cli
