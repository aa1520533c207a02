#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/terminal_console.h"

namespace smpsforge::info {

// The converter's own console, reading its answers from a text in memory as
// from a pipe, and showing the run's screen to nowhere: the answers are read
// line by line exactly as the converter reads them. It counts the lines it
// reads and keeps a warning for each one the dialogue does not take.
class AnswersConsole : public Console {
public:
    // The first line of `answers` stands for the first `firstLineStandsFor`
    // lines of the file they came from, for the line numbers of the warnings.
    explicit AnswersConsole(const std::string& answers, std::size_t firstLineStandsFor = 1);
    AnswersConsole(const AnswersConsole&) = delete;
    AnswersConsole& operator=(const AnswersConsole&) = delete;
    ~AnswersConsole() override;

    Console& console() { return *this; }

    void setColour(int foreground, int background) override;
    void clearScreen() override;
    void write(std::string_view text) override;
    std::optional<std::string> readLine() override;
    bool waitForEnter() override;
    void lineRefused(std::string_view why) override;

    // The lines of the file read as answers so far.
    std::size_t linesRead() const { return lineNumber_; }
    // "line 18: 'O' is not a number; the converter asks again and every
    // later line moves up by one": one for each line not taken.
    const std::vector<std::string>& refusedLines() const { return refusedLines_; }
    // The same by their numbers in the file, with why each was refused.
    struct Refused {
        std::size_t line;
        std::string why;
    };
    const std::vector<Refused>& refused() const { return refused_; }

private:
    std::string answers_;
    std::FILE* in_ = nullptr;
    std::FILE* out_ = nullptr;
    std::unique_ptr<TerminalConsole> console_;
    std::size_t firstLineStandsFor_;
    std::size_t lineNumber_ = 0;  // in the file, of the line read last
    std::string lastLine_;
    std::vector<std::string> refusedLines_;
    std::vector<Refused> refused_;
};

}  // namespace smpsforge::info
