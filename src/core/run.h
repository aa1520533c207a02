#pragma once

#include "core/conversion_state.h"
#include "console/dialogue.h"
#include "platform/run_files.h"

namespace smpsforge {

// What every stage works with: the shared state, the console dialogue and the
// record of the temporary files the run has written.
struct Run {
    ConversionState state;
    Dialogue& dialogue;
    RunFiles files;

    explicit Run(Dialogue& dialogueIn, RunFiles::Storage storage = RunFiles::Storage::disk)
        : dialogue(dialogueIn), files(storage) {}
    // A run whose working files go to a directory of its own (see RunFiles).
    Run(Dialogue& dialogueIn, const std::string& workingDirectory)
        : dialogue(dialogueIn), files(workingDirectory) {}
};

}  // namespace smpsforge
