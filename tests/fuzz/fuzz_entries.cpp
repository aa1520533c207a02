#include "fuzz_entries.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "platform/failure.h"
#include "support/scripted_console.h"
#include "xm/channel_streams.h"
#include "xm/pattern_unpacker.h"
#include "xm/xm_header.h"

namespace smpsforge::fuzzing {
namespace {

constexpr const char* moduleName = "fuzz.xm";

// Every input runs in a private directory of its own, which must be empty
// after the run but for the module itself and a song file, and is removed
// afterwards. The fuzzer's own current directory (where it keeps its corpus)
// is restored.
class InWorkDirectory {
public:
    InWorkDirectory() : previous_(std::filesystem::current_path()) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "smpsforge-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        work_ = pattern;
        std::filesystem::current_path(work_);
    }
    ~InWorkDirectory() {
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(work_, ignored);
    }
    InWorkDirectory(const InWorkDirectory&) = delete;
    InWorkDirectory& operator=(const InWorkDirectory&) = delete;

private:
    std::filesystem::path previous_;
    std::filesystem::path work_;
};

void writeModule(const std::uint8_t* data, std::size_t size) {
    std::ofstream out(moduleName, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Anything but the module and the song file left behind is a fault.
void checkAndClearDirectory() {
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        if (name != moduleName && name != "fuzz.bin") {
            std::fprintf(stderr, "left behind: %s\n", name.c_str());
            std::abort();
        }
    }
    std::filesystem::remove("fuzz.bin");
    std::filesystem::remove(moduleName);
}

std::vector<std::string> answerLines(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> lines{moduleName};
    std::string line;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(static_cast<char>(data[i]));
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

void runXmInput(const std::uint8_t* data, std::size_t size) {
    const InWorkDirectory inWork;
    writeModule(data, size);
    {
        testing::ScriptedConsole console({"Y"});
        Dialogue dialogue(console);
        Run run(dialogue);
        try {
            armTrap(run.state, Trap::general);
            run.state.inputFile =
                std::make_unique<BufferedReader>(File::openForReading(moduleName));
            readXmHeader(run);
            unpackPatterns(run);
            buildChannelStreams(run);
        } catch (const Failure&) {
        } catch (const Refusal&) {
        } catch (const InputEnded&) {
        }
        run.state.inputFile.reset();
        run.files.removeAll();
    }
    checkAndClearDirectory();
}

void runConversion(const std::uint8_t* data, std::size_t size) {
    const InWorkDirectory inWork;
    std::size_t moduleSize = 0;
    if (size >= 4) {
        moduleSize = static_cast<std::size_t>(data[0]) | static_cast<std::size_t>(data[1]) << 8 |
                     static_cast<std::size_t>(data[2]) << 16 | static_cast<std::size_t>(data[3]) << 24;
    }
    const std::size_t afterLength = size >= 4 ? 4 : size;
    moduleSize = std::min(moduleSize, size - afterLength);
    writeModule(data + afterLength, moduleSize);
    {
        testing::ScriptedConsole console(
            answerLines(data + afterLength + moduleSize, size - afterLength - moduleSize));
        runConverter(console);
    }
    checkAndClearDirectory();
}

}  // namespace smpsforge::fuzzing
