#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/console.h"

namespace smpsforge {

// Colours of a run, as palette numbers.
namespace colour {
inline constexpr int black = 0;
inline constexpr int green = 2;
inline constexpr int red = 4;
inline constexpr int lightBlue = 9;
inline constexpr int lightGreen = 10;
inline constexpr int lightCyan = 11;
inline constexpr int lightRed = 12;
inline constexpr int lightMagenta = 13;
inline constexpr int yellow = 14;
inline constexpr int brightWhite = 15;
}  // namespace colour

// What a question shows each time it is asked: lines above it, a lead-in
// piece on the question's own line, and its own prompt text. When the console
// refuses a typed line, only the own prompt is shown again; when the stage
// refuses an answer (out of range, not Y or N), the whole question is.
struct Question {
    std::vector<std::string> linesAbove;
    std::string leadIn;
    std::string prompt;

    // A question whose text is fixed is its own prompt.
    static Question fixed(std::string prompt) { return {{}, {}, std::move(prompt)}; }
    // A question whose text holds a number computed during the run is a
    // lead-in with an empty own prompt.
    static Question withLeadIn(std::string leadIn) { return {{}, std::move(leadIn), {}}; }
};

// The console dialogue of the converter on an 80-column screen: printing in
// colour, questions answered on the same line, and the re-ask loops.
class Dialogue {
public:
    static constexpr int screenColumns = 80;

    explicit Dialogue(Console& console) : console_(console) {}

    void setColour(int foreground, int background = colour::black);
    void clearScreen();
    void printLine(std::string_view text);
    void printPiece(std::string_view text);
    void redMessage(std::string_view text);

    // One accepted answer; a refused line shows "Redo from start" and the
    // own prompt again. Throws InputEnded when standard input has ended.
    // An over-long line (see Console::readLine) is no number; as text it is
    // returned cut as it is, longer than any answer a question takes and
    // than any name of a file.
    std::string askText(std::string_view prompt);
    std::int16_t askNumber(std::string_view prompt);

    // Asked until the answer is "Y" or "N" in either case; true for "Y".
    bool askYesNo(const Question& question);
    bool askYesNo(std::string_view prompt) { return askYesNo(Question::fixed(std::string(prompt))); }
    // Asked until the answer, as typed, is one of the choices.
    std::string askChoice(const Question& question, std::initializer_list<std::string_view> choices);
    // Asked until the number lies in minimum..maximum, both included.
    std::int16_t askNumberInRange(const Question& question, int minimum, int maximum);
    std::int16_t askNumberInRange(std::string_view prompt, int minimum, int maximum) {
        return askNumberInRange(Question::fixed(std::string(prompt)), minimum, maximum);
    }

    // The key wait: false when input ended before Enter.
    bool waitForEnter();

private:
    void write(std::string_view text);
    void show(const Question& question);
    std::string readAnswerLine(std::string_view prompt);

    Console& console_;
    int column_ = 0;
    // The cursor has filled the last column: the next character starts a new
    // line, but a line end does not add an empty one.
    bool pendingWrap_ = false;
};

}  // namespace smpsforge
