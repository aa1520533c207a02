#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace smpsforge::testing {

struct CommandResult {
    std::string output;      // standard output
    std::string errors;      // standard error
    int exitStatus = -1;     // -1 when it did not exit normally
};

// Runs a program with these arguments in `directory`, with nothing on its
// standard input, and collects what it writes on each stream.
CommandResult runCommand(const std::string& program, const std::vector<std::string>& arguments,
                         const std::filesystem::path& directory, int timeoutSeconds = 60);

}  // namespace smpsforge::testing
