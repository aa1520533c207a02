#pragma once

#include <deque>
#include <string>
#include <vector>

#include "core/console.h"

namespace smpsforge::testing {

// A console that answers from a script and records what the screen shows.
// Each answer read is echoed with its line end, as a terminal would show it;
// when the script runs out, input has ended.
class ScriptedConsole : public Console {
public:
    explicit ScriptedConsole(std::vector<std::string> answers = {})
        : answers_(answers.begin(), answers.end()) {}

    void setColour(int foreground, int background) override;
    void clearScreen() override { coloured_ += "<clear>"; }
    void write(std::string_view text) override {
        screen_ += text;
        coloured_ += text;
    }
    std::optional<std::string> readLine() override;
    bool waitForEnter() override;
    void lineRefused(std::string_view why) override {
        refusals_.push_back(lastLine_ + ": " + std::string(why));
    }

    // Everything shown, colour changes left out.
    const std::string& screen() const { return screen_; }
    // Everything shown, with each colour change as "<fg/bg>".
    const std::string& colouredScreen() const { return coloured_; }
    std::size_t answersLeft() const { return answers_.size(); }
    int foreground() const { return foreground_; }
    // "x: is not a number": each line the dialogue did not take, and why.
    const std::vector<std::string>& refusals() const { return refusals_; }

private:
    std::deque<std::string> answers_;
    std::string screen_;
    std::string coloured_;
    int foreground_ = 7;
    std::string lastLine_;
    std::vector<std::string> refusals_;
};

}  // namespace smpsforge::testing
