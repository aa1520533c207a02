#include "console/dialogue.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/failure.h"
#include "support/scripted_console.h"

namespace smpsforge {
namespace {

using testing::ScriptedConsole;

TEST(Dialogue, RefusedTextLineShowsRedoFromStartAndTheOwnPromptAgain) {
    ScriptedConsole console({"a,b", "\"a,b\""});
    Dialogue dialogue(console);
    EXPECT_EQ(dialogue.askText("XM file to read"), "a,b");
    EXPECT_EQ(console.screen(),
              "XM file to read? a,b\n"
              "Redo from start\n"
              "XM file to read? \"a,b\"\n");
}

TEST(Dialogue, NumberOverflowIsShownBeforeRedoFromStart) {
    ScriptedConsole console({"40000", "3,4", "3   "});
    Dialogue dialogue(console);
    EXPECT_EQ(dialogue.askNumber("How many"), 3);
    EXPECT_EQ(console.screen(),
              "How many? 40000\n"
              "Overflow\n"
              "Redo from start\n"
              "How many? 3,4\n"
              "Redo from start\n"
              "How many? 3   \n");
}

TEST(Dialogue, AfterARefusedLineALeadInQuestionShowsOnlyThePromptMark) {
    ScriptedConsole console({"x", "9", "2"});
    Dialogue dialogue(console);
    const Question question = Question::withLeadIn("What channel in the XM is FM 1 (1-8)");
    EXPECT_EQ(dialogue.askNumberInRange(question, 1, 8), 2);
    // The refused line repeats "? " alone; the out-of-range 9 repeats the whole line.
    EXPECT_EQ(console.screen(),
              "What channel in the XM is FM 1 (1-8)? x\n"
              "Redo from start\n"
              "? 9\n"
              "What channel in the XM is FM 1 (1-8)? 2\n");
}

TEST(Dialogue, OutOfRangeAnswersShowTheLinesAboveAgain) {
    ScriptedConsole console({"0", "257", "256"});
    Dialogue dialogue(console);
    const Question question{{"Enter the XM instrument"}, "", "(decimal, 1-256)"};
    EXPECT_EQ(dialogue.askNumberInRange(question, 1, 256), 256);
    EXPECT_EQ(console.screen(),
              "Enter the XM instrument\n(decimal, 1-256)? 0\n"
              "Enter the XM instrument\n(decimal, 1-256)? 257\n"
              "Enter the XM instrument\n(decimal, 1-256)? 256\n");
}

TEST(Dialogue, EmptyNumericAnswerIsZeroAndRangesAreSigned) {
    ScriptedConsole console({"", "-1", "", "3"});
    Dialogue dialogue(console);
    EXPECT_EQ(dialogue.askNumberInRange("How many FM channels (0-5)", 0, 5), 0);
    EXPECT_EQ(dialogue.askNumberInRange("Which (1-8)", 1, 8), 3);
    EXPECT_EQ(console.screen(),
              "How many FM channels (0-5)? \n"
              "Which (1-8)? -1\nWhich (1-8)? \nWhich (1-8)? 3\n");
}

TEST(Dialogue, YesNoIsUpperCasedAndAskedUntilYOrN) {
    ScriptedConsole console({"YES", "", " y ", "n"});
    Dialogue dialogue(console);
    EXPECT_TRUE(dialogue.askYesNo("Do you want this song to loop (Y/N)"));
    EXPECT_FALSE(dialogue.askYesNo("Do you want this song to loop (Y/N)"));
    EXPECT_EQ(console.answersLeft(), 0u);
}

TEST(Dialogue, ChoiceIsNotUpperCased) {
    ScriptedConsole console({"3", "1.", "one", "2"});
    Dialogue dialogue(console);
    EXPECT_EQ(dialogue.askChoice(Question::fixed("1-2"), {"1", "2"}), "2");
    EXPECT_EQ(console.screen(), "1-2? 3\n1-2? 1.\n1-2? one\n1-2? 2\n");
}

// Every line a question does not take is told to the console with the
// reason, once, whether the console or the question refused it.
TEST(Dialogue, TellsTheConsoleOfEachLineItDoesNotTakeAndWhy) {
    struct Case {
        const char* question;
        std::vector<std::string> lines;
        std::function<void(Dialogue&)> ask;
        std::vector<std::string> refusals;
    };
    const std::vector<Case> cases = {
        {"text", {"a,b", "\"a\" b", " a "}, [](Dialogue& d) { d.askText("Name"); },
         {"a,b: holds a comma, or text after its closing quote",
          "\"a\" b: holds a comma, or text after its closing quote"}},
        {"number", {"O", "40000", "1.5", "-7"}, [](Dialogue& d) { d.askNumber("How many"); },
         {"O: is not a number", "40000: is a number outside -32768..32767", "1.5: is not a number"}},
        {"number in a range", {"9", "x", "0", "8"},
         [](Dialogue& d) { d.askNumberInRange("Which (1-8)", 1, 8); },
         {"9: lies outside 1..8", "x: is not a number", "0: lies outside 1..8"}},
        {"yes or no", {"yes", "1,2", "n"}, [](Dialogue& d) { d.askYesNo("Loop (Y/N)"); },
         {"yes: is not Y or N", "1,2: holds a comma, or text after its closing quote"}},
        {"choice", {"3", "2"},
         [](Dialogue& d) { d.askChoice(Question::fixed("1-2"), {"1", "2"}); },
         {"3: is not 1 or 2"}},
        {"nothing refused", {"Y"}, [](Dialogue& d) { d.askYesNo("Loop (Y/N)"); }, {}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.question);
        ScriptedConsole console(each.lines);
        Dialogue dialogue(console);
        each.ask(dialogue);
        EXPECT_EQ(console.answersLeft(), 0u);
        EXPECT_EQ(console.refusals(), each.refusals);
    }
}

TEST(Dialogue, EndOfInputEndsTheQuestionInsteadOfAskingAgain) {
    ScriptedConsole console({"maybe"});
    Dialogue dialogue(console);
    EXPECT_THROW(dialogue.askYesNo("Do you want this song to loop (Y/N)"), InputEnded);
}

TEST(Dialogue, AnEightyCharacterPieceWrapsBeforeTheNextText) {
    ScriptedConsole console({"N"});
    Dialogue dialogue(console);
    const std::string line(80, '#');
    dialogue.printPiece(line);
    dialogue.askYesNo("Do you wish (Y-N)");
    EXPECT_EQ(console.screen(), line + "\nDo you wish (Y-N)? N\n");
}

TEST(Dialogue, AnEightyCharacterLineTakesOneScreenLine) {
    ScriptedConsole console;
    Dialogue dialogue(console);
    const std::string line(80, '#');
    dialogue.printLine(line);
    dialogue.printLine(std::string(85, '*'));
    EXPECT_EQ(console.screen(), line + "\n" + std::string(80, '*') + "\n*****\n");
}

TEST(Dialogue, RedMessageSetsColourTwelveAndLeavesIt) {
    ScriptedConsole console;
    Dialogue dialogue(console);
    dialogue.redMessage("File doesn't exist");
    EXPECT_EQ(console.colouredScreen(), "<12/0>File doesn't exist\n");
    EXPECT_EQ(console.foreground(), 12);
}

}  // namespace
}  // namespace smpsforge
