#include "support/scripted_console.h"

namespace smpsforge::testing {

void ScriptedConsole::setColour(int foreground, int background) {
    foreground_ = foreground;
    coloured_ += "<" + std::to_string(foreground) + "/" + std::to_string(background) + ">";
}

std::optional<std::string> ScriptedConsole::readLine() {
    if (answers_.empty()) return std::nullopt;
    std::string answer = answers_.front();
    answers_.pop_front();
    write(answer + "\n");
    lastLine_ = answer;
    return answer;
}

bool ScriptedConsole::waitForEnter() {
    if (answers_.empty()) return false;
    answers_.pop_front();
    return true;
}

}  // namespace smpsforge::testing
