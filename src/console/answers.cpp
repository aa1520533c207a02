#include "console/answers.h"

#include "core/console.h"

namespace smpsforge {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::size_t skipBlanks(std::string_view line, std::size_t position) {
    while (position < line.size() && isBlank(line[position])) ++position;
    return position;
}

bool onlyBlanksFrom(std::string_view line, std::size_t position) {
    return skipBlanks(line, position) == line.size();
}

// Whether the console, reading `line` as typed, answers `text`: it drops the
// carriage return that ends a line from a Windows pipe, and a line too long
// for it is never an answer.
bool readsBackAs(std::string_view line, std::string_view text) {
    if (line.find('\n') != std::string_view::npos || line.size() > Console::longestLine) {
        return false;
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::optional<std::string> answer = parseTextAnswer(line);
    return answer && *answer == text;
}

}  // namespace

std::optional<std::string> parseTextAnswer(std::string_view line) {
    const std::size_t start = skipBlanks(line, 0);
    if (start < line.size() && line[start] == '"') {
        const std::size_t close = line.find('"', start + 1);
        if (close == std::string_view::npos) return std::string(line.substr(start + 1));
        if (!onlyBlanksFrom(line, close + 1)) return std::nullopt;
        return std::string(line.substr(start + 1, close - start - 1));
    }
    // An unquoted answer ends at the first comma, and a comma is more text
    // after it: the line is refused.
    if (line.find(',', start) != std::string_view::npos) return std::nullopt;
    std::size_t end = line.size();
    while (end > start && isBlank(line[end - 1])) --end;
    return std::string(line.substr(start, end - start));
}

std::optional<std::string> typedTextAnswer(std::string_view text) {
    for (std::string line : {std::string(text), "\"" + std::string(text) + "\""}) {
        if (readsBackAs(line, text)) return line;
    }
    return std::nullopt;
}

NumberAnswer parseNumberAnswer(std::string_view line) {
    std::size_t position = skipBlanks(line, 0);
    if (position == line.size()) return {NumberAnswer::Outcome::accepted, 0};
    bool negative = false;
    if (line[position] == '+' || line[position] == '-') {
        negative = line[position] == '-';
        ++position;
    }
    const std::size_t digitsStart = position;
    long long magnitude = 0;
    while (position < line.size() && line[position] >= '0' && line[position] <= '9') {
        // Capped above the range, so that any count of digits is an overflow.
        if (magnitude <= 100000) magnitude = magnitude * 10 + (line[position] - '0');
        ++position;
    }
    if (position == digitsStart || !onlyBlanksFrom(line, position)) return {};
    const long long value = negative ? -magnitude : magnitude;
    if (value < -32768 || value > 32767) return {NumberAnswer::Outcome::overflow, 0};
    return {NumberAnswer::Outcome::accepted, static_cast<std::int16_t>(value)};
}

}  // namespace smpsforge
