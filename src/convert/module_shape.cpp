/*
 * Runs the converter's header stage on a module held in memory, inside a throwaway Run whose
 * console has no answers, and copies three numbers out of its state.
 */
#include "convert/module_shape.h"

#include <memory>

#include "console/dialogue.h"
#include "stage/run.h"
#include "info/answers_console.h"
#include "xm/xm_header.h"

namespace smpsforge::convert {

ModuleShape moduleShapeOf(const std::string& name, const Bytes& bytes) {
    // The header stage asks nothing: its console has no answers.
    info::AnswersConsole console("");
    Dialogue dialogue(console);
    Run run(dialogue, RunFiles::Storage::memory);
    run.files.provide(name, bytes);
    ModuleShape shape;
    try {
        run.state.inputFileName = name;
        run.state.inputFile = std::make_unique<BufferedReader>(run.files.openGiven(name));
        readXmHeader(run);
    } catch (const std::exception&) {
        // The fields are copied only after the whole header is read, so this shape is still
        // untouched: no channel count, both numbers 0.
        return shape;
    }
    shape.channelCount = run.state.channelCount;
    shape.songLength = run.state.songLength;
    shape.patternCount = run.state.patternCount;
    return shape;
}

}  // namespace smpsforge::convert
