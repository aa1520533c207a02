/*
 * Puts questions on the console and turns typed lines into answers, asking again until one fits.
 * Text goes through write, which counts columns and breaks full rows itself; the column and the
 * pending wrap carry over between calls, so output that bypassed it would put later wraps in the
 * wrong place. Each question passes down through askText or askNumber to readAnswerLine, where
 * ended input leaves all the loops at once as InputEnded.
 */
#include "driver/dialogue.h"

#include <algorithm>
#include <cctype>

#include "driver/answers.h"
#include "platform/failure.h"

namespace smpsforge {
namespace {

bool startsCharacter(char byte) {
    // Continuation bytes of a UTF-8 sequence take no column of their own.
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

// A line the console cut: longer than any answer can be.
bool overLong(const std::string& line) { return line.size() > Console::longestLine; }

std::string upperCased(std::string text) {
    // toupper is undefined for a negative char, so each byte goes in as unsigned.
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

// A full row is not broken until another character arrives: a text that exactly fills the row and
// is followed by '\n' gives one line end, not an empty row as well.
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
            // Sends what fitted and restarts at the character that did not; when an earlier call
            // filled the row, this first piece can be empty.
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
        // Ends the prompt's row before the exception leaves, as no typed line end did.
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
        printLine("Redo from start");
    }
}

std::int16_t Dialogue::askNumber(std::string_view prompt) {
    for (;;) {
        const std::string line = readAnswerLine(prompt);
        const NumberAnswer answer =
            overLong(line) ? NumberAnswer{} : parseNumberAnswer(line);
        if (answer.outcome == NumberAnswer::Outcome::accepted) return answer.value;
        if (answer.outcome == NumberAnswer::Outcome::overflow) printLine("Overflow");
        printLine("Redo from start");
    }
}

void Dialogue::show(const Question& question) {
    for (const std::string& line : question.linesAbove) printLine(line);
    printPiece(question.leadIn);
}

std::string Dialogue::askYesNo(const Question& question) {
    for (;;) {
        show(question);
        // A typed "y" counts too, and the caller gets "Y"; askChoice, by contrast, compares the
        // answer exactly as parsed.
        const std::string answer = upperCased(askText(question.prompt));
        if (answer == "Y" || answer == "N") return answer;
    }
}

std::string Dialogue::askChoice(const Question& question,
                                std::initializer_list<std::string_view> choices) {
    for (;;) {
        show(question);
        std::string answer = askText(question.prompt);
        if (std::find(choices.begin(), choices.end(), answer) != choices.end()) return answer;
    }
}

std::int16_t Dialogue::askNumberInRange(const Question& question, int minimum, int maximum) {
    for (;;) {
        show(question);
        const std::int16_t answer = askNumber(question.prompt);
        // Both ends belong to the range. A number outside it repeats the whole question, while a
        // line that is no number repeats only the prompt, inside askNumber.
        if (answer >= minimum && answer <= maximum) return answer;
    }
}

bool Dialogue::waitForEnter() { return console_.waitForEnter(); }

}  // namespace smpsforge
