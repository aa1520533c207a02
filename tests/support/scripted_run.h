#pragma once

#include <string>
#include <utility>
#include <vector>

#include "console/dialogue.h"
#include "stage/run.h"
#include "support/scripted_console.h"

namespace smpsforge::testing {

// A run in-process against scripted answers: the console, the dialogue over
// it and the run the stages work on.
class ScriptedRun {
public:
    explicit ScriptedRun(std::vector<std::string> answers = {})
        : console_(std::move(answers)), dialogue_(console_), run_(dialogue_) {}
    ScriptedRun(const ScriptedRun&) = delete;
    ScriptedRun& operator=(const ScriptedRun&) = delete;

    Run& run() { return run_; }
    ConversionState& state() { return run_.state; }
    const ScriptedConsole& console() const { return console_; }
    const std::string& screen() const { return console_.screen(); }
    std::size_t answersLeft() const { return console_.answersLeft(); }
    // A fresh console with these answers, for the next stage run.
    void answerAnew(std::vector<std::string> answers) {
        console_ = ScriptedConsole(std::move(answers));
    }

private:
    ScriptedConsole console_;
    Dialogue dialogue_;
    Run run_;
};

}  // namespace smpsforge::testing
