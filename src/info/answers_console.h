#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "platform/terminal_console.h"

namespace smpsforge::info {

// The converter's own console, reading its answers from a text in memory as
// from a pipe, and showing the run's screen to nowhere: the answers are read
// line by line exactly as the converter reads them.
class AnswersConsole {
public:
    explicit AnswersConsole(const std::string& answers);
    AnswersConsole(const AnswersConsole&) = delete;
    AnswersConsole& operator=(const AnswersConsole&) = delete;
    ~AnswersConsole();

    Console& console() { return *console_; }

private:
    std::string answers_;
    std::FILE* in_ = nullptr;
    std::FILE* out_ = nullptr;
    std::unique_ptr<TerminalConsole> console_;
};

}  // namespace smpsforge::info
