#include "console/answers.h"

#include <gtest/gtest.h>

#include "core/console.h"

namespace smpsforge {
namespace {

struct TextCase {
    const char* typed;
    std::optional<std::string> answer;  // nothing: the line is refused
};

TEST(TextAnswer, FollowsTheTypedLineRules) {
    const TextCase cases[] = {
        {"song.xm", "song.xm"},
        {"   song.xm", "song.xm"},
        {"\t \tsong.xm", "song.xm"},
        {"song.xm   ", "song.xm"},
        {"two words", "two words"},
        {"", ""},
        {"    ", ""},
        {"\"a,b\"", "a,b"},
        {"  \" spaced , text \"  ", " spaced , text "},
        {"\"unclosed, quote", "unclosed, quote"},
        {"\"closed\" trailing", std::nullopt},
        {"\"closed\",", std::nullopt},
        {"a,b", std::nullopt},
        {"a,", std::nullopt},
        {",", std::nullopt},
        {" y ", "y"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(parseTextAnswer(c.typed), c.answer) << "typed: [" << c.typed << "]";
    }
}

// The line typed for a text answer reads back as that text through the
// rules above, quoted only where the text needs it.
struct TypedCase {
    const char* text;
    std::optional<std::string> typed;  // nothing: no line gives the text
};

TEST(TextAnswer, IsTypedAsALineThatReadsBackWhole) {
    const TypedCase cases[] = {
        {"song.xm", "song.xm"},
        {"two words.xm", "two words.xm"},
        {"", ""},
        {"my song, final.xm", "\"my song, final.xm\""},
        {" lead.xm", "\" lead.xm\""},
        {"trail.xm\t", "\"trail.xm\t\""},
        {"cr.xm\r", "\"cr.xm\r\""},
        {"a\"b.xm", "a\"b.xm"},
        {"\"quoted.xm\"", std::nullopt},
        {"a \"b\", c.xm", std::nullopt},
        {"two\nlines.xm", std::nullopt},
    };
    for (const TypedCase& c : cases) {
        const std::optional<std::string> typed = typedTextAnswer(c.text);
        EXPECT_EQ(typed, c.typed) << "text: [" << c.text << "]";
        if (typed) {
            EXPECT_EQ(parseTextAnswer(*typed), c.text);
        }
    }
    EXPECT_EQ(typedTextAnswer(std::string(Console::longestLine + 1, 'x')), std::nullopt);
}

struct NumberCase {
    const char* typed;
    NumberAnswer::Outcome outcome;
    int value;
};

TEST(NumberAnswer, FollowsTheTypedLineRules) {
    using O = NumberAnswer::Outcome;
    const NumberCase cases[] = {
        {"3", O::accepted, 3},
        {"   3", O::accepted, 3},
        {"3   ", O::accepted, 3},
        {"", O::accepted, 0},
        {"   ", O::accepted, 0},
        {"-1", O::accepted, -1},
        {"+12", O::accepted, 12},
        {"32767", O::accepted, 32767},
        {"-32768", O::accepted, -32768},
        {"007", O::accepted, 7},
        {"32768", O::overflow, 0},
        {"-32769", O::overflow, 0},
        {"40000", O::overflow, 0},
        {"99999999999999999999999", O::overflow, 0},
        {"3,4", O::refused, 0},
        {"3 4", O::refused, 0},
        {"abc", O::refused, 0},
        {"-", O::refused, 0},
        {"1.5", O::refused, 0},
        {"1e3", O::refused, 0},
        {"&H10", O::refused, 0},
        {"0x10", O::refused, 0},
    };
    for (const NumberCase& c : cases) {
        const NumberAnswer answer = parseNumberAnswer(c.typed);
        EXPECT_EQ(answer.outcome, c.outcome) << "typed: [" << c.typed << "]";
        if (c.outcome == O::accepted) {
            EXPECT_EQ(answer.value, c.value) << "typed: [" << c.typed << "]";
        }
    }
}

}  // namespace
}  // namespace smpsforge
