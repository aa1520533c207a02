#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/console.h"

namespace smpsforge::tracker_route {

// The converter's console for a run from a setup: each question is answered
// with the next of the setup's answer lines and nothing is shown. The first
// line the dialogue does not take ends the input there, so that no answer
// goes to another question than the setup meant; what was refused and why
// is kept.
class SetupConsole : public Console {
public:
    explicit SetupConsole(std::vector<std::string> answers)
        : answers_(answers.begin(), answers.end()) {}

    void setColour(int, int) override {}
    void clearScreen() override {}
    void write(std::string_view text) override;
    std::optional<std::string> readLine() override;
    bool waitForEnter() override;
    void lineRefused(std::string_view why) override;

    // "What channel in the XM is FM 1 (1-8)? 9: lies outside 1..8", or
    // nothing when every line was taken.
    const std::optional<std::string>& refusal() const { return refusal_; }

private:
    std::deque<std::string> answers_;
    std::string shownLine_;  // the line on the screen so far: the question asked
    std::string question_;   // the question the last line read answered
    std::string lastAnswer_;
    std::optional<std::string> refusal_;
};

}  // namespace smpsforge::tracker_route
