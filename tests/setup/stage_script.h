#pragma once

#include <string>
#include <vector>

#include "console/dialogue.h"
#include "core/run.h"
#include "support/scripted_console.h"

namespace smpsforge::testing {

// One setup stage run in-process against scripted answers: the console, the
// dialogue over it and the run the stage works on.
class StageScript {
public:
    explicit StageScript(std::vector<std::string> answers)
        : console_(std::move(answers)), dialogue_(console_), run_(dialogue_) {}

    Run& run() { return run_; }
    ConversionState& state() { return run_.state; }
    const std::string& screen() const { return console_.screen(); }
    std::size_t answersLeft() const { return console_.answersLeft(); }

private:
    ScriptedConsole console_;
    Dialogue dialogue_;
    Run run_;
};

}  // namespace smpsforge::testing
