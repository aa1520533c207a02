#pragma once

#include <memory>
#include <utility>

#include "console/dialogue.h"
#include "platform/run_files.h"
#include "stage/conversion_state.h"

namespace smpsforge {

// What every stage works with: the shared state, the console dialogue and the
// record of the temporary files the run has written.
struct Run {
    ConversionState state;
    Dialogue& dialogue;
    RunFiles files;

    explicit Run(Dialogue& dialogueIn, RunFiles::Storage storage = RunFiles::Storage::disk)
        : dialogue(dialogueIn), files(storage) {}
    // A run whose files another storage keeps (a directory of its own, say).
    Run(Dialogue& dialogueIn, std::unique_ptr<RunStorage> storage)
        : dialogue(dialogueIn), files(std::move(storage)) {}
};

}  // namespace smpsforge
