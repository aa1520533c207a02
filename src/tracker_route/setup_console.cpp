#include "tracker_route/setup_console.h"

namespace smpsforge::tracker_route {

void SetupConsole::write(std::string_view text) {
    for (const char c : text) {
        if (c == '\n') {
            shownLine_.clear();
        } else {
            shownLine_ += c;
        }
    }
}

std::optional<std::string> SetupConsole::readLine() {
    if (refusal_ || answers_.empty()) return std::nullopt;
    question_ = shownLine_;
    lastAnswer_ = std::move(answers_.front());
    answers_.pop_front();
    return lastAnswer_;
}

bool SetupConsole::waitForEnter() {
    if (!answers_.empty()) answers_.pop_front();
    return true;
}

void SetupConsole::lineRefused(std::string_view why) {
    if (refusal_) return;
    refusal_ = question_ + lastAnswer_ + ": " + std::string(why);
}

}  // namespace smpsforge::tracker_route
