#include "console/dialogue.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "console/answers.h"
#include "core/failure.h"

namespace smpsforge {
namespace {

bool startsCharacter(char byte) {
    // Continuation bytes of a UTF-8 sequence take no column of their own.
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

// A line the console cut: longer than any answer can be.
bool overLong(const std::string& line) { return line.size() > Console::longestLine; }

// "1 or 2", "a, b or c".
std::string listed(std::initializer_list<std::string_view> choices) {
    std::string text;
    std::size_t index = 0;
    for (const std::string_view choice : choices) {
        if (index != 0) text += index + 1 == choices.size() ? " or " : ", ";
        text += choice;
        ++index;
    }
    return text;
}

std::string upperCased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

}  // namespace

void Dialogue::setColour(int foreground, int background) {
    console_.setColour(foreground, background);
}

void Dialogue::clearScreen() {
    console_.clearScreen();
    column_ = 0;
    pendingWrap_ = false;
}

void Dialogue::write(std::string_view text) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            column_ = 0;
            pendingWrap_ = false;
            continue;
        }
        if (!startsCharacter(c)) continue;
        if (pendingWrap_) {
            console_.write(text.substr(start, i - start));
            console_.write("\n");
            start = i;
            column_ = 0;
            pendingWrap_ = false;
        }
        if (++column_ == screenColumns) pendingWrap_ = true;
    }
    console_.write(text.substr(start));
}

void Dialogue::printLine(std::string_view text) {
    write(text);
    write("\n");
}

void Dialogue::printPiece(std::string_view text) { write(text); }

void Dialogue::redMessage(std::string_view text) {
    setColour(colour::lightRed);
    printLine(text);
}

std::string Dialogue::readAnswerLine(std::string_view prompt) {
    write(prompt);
    write("? ");
    std::optional<std::string> line = console_.readLine();
    if (!line) {
        write("\n");
        throw InputEnded();
    }
    // The typed line and its line end are on the screen now.
    column_ = 0;
    pendingWrap_ = false;
    return *line;
}

std::string Dialogue::askText(std::string_view prompt) {
    for (;;) {
        std::string line = readAnswerLine(prompt);
        // Returned as it came: no choice is that long, and no file has a
        // name that long, so it is asked again or not found.
        if (overLong(line)) return line;
        if (std::optional<std::string> answer = parseTextAnswer(line)) return *answer;
        console_.lineRefused("holds a comma, or text after its closing quote");
        printLine("Redo from start");
    }
}

std::int16_t Dialogue::askNumber(std::string_view prompt) {
    for (;;) {
        const std::string line = readAnswerLine(prompt);
        const NumberAnswer answer =
            overLong(line) ? NumberAnswer{} : parseNumberAnswer(line);
        if (answer.outcome == NumberAnswer::Outcome::accepted) return answer.value;
        const bool overflow = answer.outcome == NumberAnswer::Outcome::overflow;
        console_.lineRefused(overflow ? "is a number outside -32768..32767" : "is not a number");
        if (overflow) printLine("Overflow");
        printLine("Redo from start");
    }
}

void Dialogue::show(const Question& question) {
    for (const std::string& line : question.linesAbove) printLine(line);
    printPiece(question.leadIn);
}

bool Dialogue::askYesNo(const Question& question) {
    for (;;) {
        show(question);
        const std::string answer = upperCased(askText(question.prompt));
        if (answer == "Y" || answer == "N") return answer == "Y";
        console_.lineRefused("is not Y or N");
    }
}

std::string Dialogue::askChoice(const Question& question,
                                std::initializer_list<std::string_view> choices) {
    for (;;) {
        show(question);
        std::string answer = askText(question.prompt);
        if (std::find(choices.begin(), choices.end(), answer) != choices.end()) return answer;
        console_.lineRefused("is not " + listed(choices));
    }
}

std::int16_t Dialogue::askNumberInRange(const Question& question, int minimum, int maximum) {
    for (;;) {
        show(question);
        const std::int16_t answer = askNumber(question.prompt);
        if (answer >= minimum && answer <= maximum) return answer;
        console_.lineRefused("lies outside " + std::to_string(minimum) + ".." +
                             std::to_string(maximum));
    }
}

bool Dialogue::waitForEnter() { return console_.waitForEnter(); }

}  // namespace smpsforge
