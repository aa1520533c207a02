#include "fuzz_entries.h"

#include <string>
#include <vector>

#include "core/failure.h"
#include "fuzz_work.h"
#include "run/run_converter.h"
#include "support/scripted_console.h"
#include "support/scripted_run.h"
#include "xm/channel_streams.h"
#include "xm/pattern_unpacker.h"
#include "xm/xm_header.h"

namespace smpsforge::fuzzing {
namespace {

// Anything but the module and the song file left behind is a fault.
void checkAndClearDirectory() { checkOnlyLeft({moduleName, "fuzz.bin"}); }

std::vector<std::string> answerLines(const std::string& answers) {
    std::vector<std::string> lines{moduleName};
    std::string line;
    for (const char c : answers) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(c);
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

void runXmInput(const std::uint8_t* data, std::size_t size) {
    const InWorkDirectory inWork;
    writeModule({data, data + size});
    {
        testing::ScriptedRun scripted({"Y"});
        Run& run = scripted.run();
        try {
            run.state.inputFile =
                std::make_unique<BufferedReader>(File::openForReading(moduleName));
            readXmHeader(run);
            KeptPatternCells kept;
            unpackPatterns(run, kept);
            buildChannelStreams(run, kept);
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
    const ModuleAndAnswers input = splitModuleAndAnswers(data, size);
    writeModule(input.module);
    {
        testing::ScriptedConsole console(answerLines(input.answers));
        runConverter(console);
    }
    checkAndClearDirectory();
}

}  // namespace smpsforge::fuzzing
