#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/replacing_file.h"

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
// with status 0 (1 when standard output takes no text), a usage error prints one line and ends it with status 2.
void parseCommandLine(CLI::App& app, int argc, char** argv);

// Runs the body of a companion program. Whatever failure leaves it is one
// line "name: what" on standard error and its exit status: 2 for a usage
// error, 1 for everything else. --help and --version whose text cannot be
// written end with status 1 too. The signals that end a program remove the
// temporary of an OutputFile first.
int runProgram(const std::string& programName, const std::function<int()>& body);

// The whole of a regular file; anything else (a directory, a pipe, a
// missing file) is an InputError naming it.
std::vector<std::uint8_t> readWholeFile(const std::string& path);

// The first `count` bytes of a regular file (all of it when it is shorter)
// and its whole size; anything else is an InputError, as for readWholeFile.
struct FileStart {
    std::vector<std::uint8_t> bytes;
    std::size_t size = 0;
};
FileStart readFileStart(const std::string& path, std::size_t count);

// The largest song file: its 16-bit pointers reach no further than this.
inline constexpr std::size_t largestSongFile = 65536;

// The whole of a song file. A file that begins as an XM module, or one too
// large to be a song, is an InputError that says so.
std::vector<std::uint8_t> readSongFile(const std::string& path);

// An output written beside its name and put in its place only once whole
// (a ReplacingFile with a temporary of its own name).
// The bytes go to a temporary file in the same directory, renamed over the
// name by commit(); until then an earlier file of that name is untouched.
// The temporary is removed when the object goes without commit(), and also
// when SIGINT, SIGTERM, SIGHUP or SIGQUIT ends the program meanwhile. One
// output is open at a time.
class OutputFile {
public:
    // Refuses, before anything is written, a name that holds a directory, a
    // link or another non-regular file, and one that reaches the same file
    // as any of `inputs` (by device and inode: through a hard link or another
    // spelling of the path too).
    explicit OutputFile(std::string path, const std::vector<std::string>& inputs = {});
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    void write(std::span<const std::uint8_t> bytes);
    // The temporary's descriptor, for writers that need one (seeks included).
    int descriptor() const { return file_.file().descriptor(); }
    const std::string& path() const { return file_.target(); }
    // Syncs the temporary, gives it a new file's mode and renames it over
    // the name.
    void commit();

private:
    ReplacingFile file_;
};

// An OutputFile written in one go.
void writeWholeFile(const std::string& path, std::span<const std::uint8_t> bytes,
                    const std::vector<std::string>& inputs = {});

}  // namespace smpsforge::cli
