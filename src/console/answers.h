#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace smpsforge {

// A typed text answer: leading blanks and tabs skipped; a double-quoted
// answer runs to the next double quote (commas and blanks kept), any other to
// the first comma or the line end, trailing blanks removed. Anything but
// blanks after the answer refuses the line (nothing returned).
std::optional<std::string> parseTextAnswer(std::string_view line);

// The line that gives the text answer `text` when typed: the text itself
// where it reads back whole, else the text between double quotes (a text
// with a comma, or with blanks at its ends). Nothing when no line gives it:
// a text with a line break, or with a double quote where it needs the
// quotes.
std::optional<std::string> typedTextAnswer(std::string_view text);

struct NumberAnswer {
    enum class Outcome { accepted, refused, overflow };
    Outcome outcome = Outcome::refused;
    std::int16_t value = 0;
};

// A typed 16-bit signed whole number with an optional sign. An empty line is
// 0. Fractions, exponents and radix prefixes are refused like any other text.
NumberAnswer parseNumberAnswer(std::string_view line);

}  // namespace smpsforge
