/*
 * Checks the stage that gives XM channels their sound chip roles, from the questions it asks to
 * the conflicts it refuses. A ScriptedRun holds the typed answers, the conversion state and the
 * screen; runStage sets the channel count, runs assignChannelRoles and turns a refusal into a
 * returned message. The tests then compare the screen, the answers left over and the role table in
 * the state. Answers are taken in question order, so one missing or extra answer shifts those that
 * follow. firstRoleConflict is also tested by itself, on a state filled by hand.
 */
#include "setup/channel_roles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/failure.h"
#include "support/scripted_run.h"

namespace smpsforge {
namespace {

using ::testing::HasSubstr;
using testing::ScriptedRun;

// A module of `channels` XM channels whose streams exist; the stage makes
// the role table, every channel it names none unused.
void prepareModule(ConversionState& state, int channels) {
    // The count sets both the upper limit shown in the channel questions, such as (1-8), and the
    // length of the role table.
    state.channelCount = static_cast<std::int16_t>(channels);
}

// Turns the role table into plain numbers for comparison. Entry k belongs to XM channel k + 1, and
// the expected tables use 0 for unused, 1 for FM, 2 for drums, 3 for melodic PSG and 4 for noise.
std::vector<int> roleCodes(const ConversionState& state) {
    std::vector<int> codes;
    for (const ChannelRole role : state.roleTable) codes.push_back(static_cast<int>(role));
    return codes;
}

// Runs the stage; the refusal message, or nothing when the stage passes.
std::optional<std::string> runStage(ScriptedRun& script, int channels) {
    prepareModule(script.state(), channels);
    // Only a Refusal becomes a return value. A Failure leaves this function, which the test of a
    // module without channels relies on.
    try {
        assignChannelRoles(script.run());
    } catch (const Refusal& refusal) {
        return refusal.message();
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Conflict checks

// The answers of one assignment; the PSG channels are listed in the order
// they are asked, the noise channel last.
struct Assignment {
    // Shown by SCOPED_TRACE when a row fails, so it should tell the rows apart.
    const char* name;
    int channels;
    int drumChannel;  // 0: no drum track
    std::vector<int> fm;
    std::vector<int> psg;
    // Makes the last entry of psg the noise channel. It has no effect when psg is empty, because
    // the question is then not asked.
    bool noise;
    const char* message;     // nullptr: the assignment passes
    std::vector<int> roles;  // the role codes when it passes
};

// Puts the answers in the order of the questions: drums, the two counts, noise, the drum channel,
// then the FM and PSG channels. The row "fm on noise" gives N, 1, 1, Y, 2, 2. The vectors hold the
// channel numbers, and their sizes answer the count questions.
std::vector<std::string> answersFor(const Assignment& a) {
    std::vector<std::string> answers{a.drumChannel != 0 ? "Y" : "N", std::to_string(a.fm.size()),
                                     std::to_string(a.psg.size())};
    // With a PSG count of 0 the stage skips the noise question, so an answer here would be taken
    // by the next one.
    if (!a.psg.empty()) answers.push_back(a.noise ? "Y" : "N");
    if (a.drumChannel != 0) answers.push_back(std::to_string(a.drumChannel));
    for (const int c : a.fm) answers.push_back(std::to_string(c));
    for (const int c : a.psg) answers.push_back(std::to_string(c));
    return answers;
}

TEST(ChannelRoleConflicts, FirstConflictInCheckOrderEndsTheRun) {
    // Several rows hold two conflicts at once, and the expected message shows which check comes
    // first. With drums on 3, FM on 4 and 3 and PSG on 4, FM 1 meets the PSG before FM 2 is looked
    // at, so the message names channel 4. Sharing between two FM or two melodic PSG channels is
    // allowed and marks the XM channel once.
    const Assignment cases[] = {
        // FM against the drums comes before any PSG check.
        {"fm on drums before fm on noise", 8, 3, {3}, {3}, true,
         "FM1 and drums both on channel 3", {}},
        {"second fm on drums", 8, 3, {1, 3}, {}, false, "FM2 and drums both on channel 3", {}},
        {"two-digit channel", 16, 12, {12}, {}, false, "FM1 and drums both on channel 12", {}},
        {"fm on noise", 8, 0, {2}, {2}, true,
         "Channel 2 used for both FM and PSG (not allowed yet)", {}},
        {"fm on melodic psg", 8, 0, {1, 5}, {6, 5}, false,
         "Channel 5 used for both FM and PSG (not allowed yet)", {}},
        // FM 1's PSG check runs before FM 2's drum check.
        {"fm1 on psg before fm2 on drums", 8, 3, {4, 3}, {4}, false,
         "Channel 4 used for both FM and PSG (not allowed yet)", {}},
        {"melodic psg on noise", 8, 0, {}, {5, 6, 5}, true,
         "Melodic PSG and noise both on channel 5", {}},
        {"second melodic psg on noise", 8, 0, {}, {4, 5, 5}, true,
         "Melodic PSG and noise both on channel 5", {}},
        // A melodic channel's drum check comes before its noise check.
        {"melodic psg on drums and noise", 8, 3, {}, {3, 3}, true,
         "PSG1 and drums both on channel 3", {}},
        {"second melodic psg on drums", 8, 3, {}, {5, 3, 6}, true,
         "PSG2 and drums both on channel 3", {}},
        {"noise on drums", 8, 3, {}, {5, 6, 3}, true, "PSG3 and drums both on channel 3", {}},
        {"only psg is noise on drums", 8, 3, {1}, {3}, true, "PSG1 and drums both on channel 3", {}},
        {"psg without noise on drums", 8, 3, {}, {5, 3, 6}, false,
         "PSG2 and drums both on channel 3", {}},
        // Passing assignments.
        {"two fm on one channel", 8, 0, {4, 4}, {}, false, nullptr, {0, 0, 0, 1, 0, 0, 0, 0}},
        {"two melodic psg on one channel", 8, 0, {}, {6, 6}, false, nullptr,
         {0, 0, 0, 0, 0, 3, 0, 0}},
        {"two melodic psg on one channel with noise", 8, 0, {}, {6, 6, 7}, true, nullptr,
         {0, 0, 0, 0, 0, 3, 4, 0}},
        {"full song", 8, 8, {1, 2, 3, 4, 5}, {6, 7}, true, nullptr, {1, 1, 1, 1, 1, 3, 4, 2}},
        {"no drums means no drum checks", 8, 0, {1, 2, 3, 4, 5, 6}, {7, 8}, false, nullptr,
         {1, 1, 1, 1, 1, 1, 3, 3}},
        {"nothing used", 4, 0, {}, {}, false, nullptr, {0, 0, 0, 0}},
    };
    for (const Assignment& a : cases) {
        SCOPED_TRACE(a.name);
        ScriptedRun script(answersFor(a));
        const std::optional<std::string> refusal = runStage(script, a.channels);
        // Holds for refused rows too: a conflict does not cut the questions short.
        EXPECT_EQ(script.answersLeft(), 0u);
        if (a.message != nullptr) {
            EXPECT_EQ(refusal, a.message);
        } else {
            EXPECT_EQ(refusal, std::nullopt);
            // The table is compared only for a passing row; the refused rows leave roles empty.
            EXPECT_EQ(roleCodes(script.state()), a.roles);
        }
    }
}

// The conflict as a predicate: the two sound chip channels it meets on one
// XM channel, for a setup checked before its run.
TEST(ChannelRoleConflicts, NameTheTwoSoundChipChannelsTheyMeet) {
    struct Case {
        const char* name;
        int drumChannel;
        std::vector<std::int16_t> fm;
        std::vector<std::int16_t> psg;
        bool noise;
        // The pair is ordered: checked is the channel whose turn it is, met is the one it runs
        // into. When FM 2 shares a channel with the drums, FM 2 is checked and the drums are met.
        ChipChannel checked;
        ChipChannel met;
        int xmChannel;
    };
    using enum ChannelRole;
    // Numbers count from 1 within FM and within PSG. The noise channel keeps its place in the PSG
    // list, so it is number 3 after two melodic channels, and the drums carry number 0.
    const std::vector<Case> cases = {
        {"fm2 on drums", 3, {1, 3}, {}, false, {fm, 2}, {dac, 0}, 3},
        {"fm1 on noise", 0, {2}, {5, 2}, true, {fm, 1}, {noise, 2}, 2},
        {"fm2 on melodic psg2", 0, {1, 5}, {6, 5}, false, {fm, 2}, {psg, 2}, 5},
        {"psg2 on drums", 3, {}, {5, 3, 6}, true, {psg, 2}, {dac, 0}, 3},
        {"psg1 on noise", 0, {}, {5, 6, 5}, true, {psg, 1}, {noise, 3}, 5},
        {"noise on drums", 3, {}, {5, 6, 3}, true, {noise, 3}, {dac, 0}, 3},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // channelCount is not set here, so the predicate has to find its answer from the
        // assignment alone.
        ConversionState state;
        state.hasDrums = each.drumChannel != 0;
        state.drumChannel = static_cast<std::int16_t>(each.drumChannel);
        state.fmChannels = each.fm;
        // The counts are stored apart from the lists and have to agree with their sizes.
        state.fmCount = static_cast<std::int16_t>(each.fm.size());
        state.psgChannels = each.psg;
        state.psgCount = static_cast<std::int16_t>(each.psg.size());
        state.hasNoiseChannel = each.noise;
        const std::optional<RoleConflict> conflict = firstRoleConflict(state);
        // Ends the test when no conflict is found, because the lines below read through the
        // optional.
        ASSERT_TRUE(conflict);
        EXPECT_EQ(conflict->checked.role, each.checked.role);
        EXPECT_EQ(conflict->checked.number, each.checked.number);
        EXPECT_EQ(conflict->met.role, each.met.role);
        EXPECT_EQ(conflict->met.number, each.met.number);
        EXPECT_EQ(conflict->xmChannel, each.xmChannel);
    }
    // The same sharing as in the row "two fm on one channel", here seen by the predicate: two FM
    // channels on XM channel 4 do not conflict.
    ConversionState passing;
    passing.fmChannels = {4, 4};
    passing.fmCount = 2;
    EXPECT_EQ(firstRoleConflict(passing), std::nullopt);
}

TEST(ChannelRoleTable, AModuleOfNoChannelsFailsWithCodeNineBeforeAnyQuestion) {
    // These answers would do for a song that uses nothing, but they are not reached: the empty
    // screen checked below shows that the failure comes before the first prompt.
    ScriptedRun script({"n", "0", "0"});
    try {
        runStage(script, 0);
        ADD_FAILURE() << "a role table of no entries was made";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code(), error_code::subscriptOutOfRange);
    }
    EXPECT_EQ(script.screen(), "");
}

TEST(ChannelRoleConflicts, PassingAssignmentKeepsTheAnswersInTheState) {
    // In question order: drums yes, two FM, three PSG, noise yes, drums on 8, FM on 1 and 1, PSG
    // on 6, 6 and 7.
    ScriptedRun script({"y", "2", "3", "y", "8", "1", "1", "6", "6", "7"});
    ASSERT_EQ(runStage(script, 8), std::nullopt);
    const ConversionState& state = script.state();
    EXPECT_TRUE(state.hasDrums);
    EXPECT_EQ(state.fmCount, 2);
    // The count includes the noise channel, whose XM channel 7 is the last entry of psgChannels.
    EXPECT_EQ(state.psgCount, 3);
    EXPECT_TRUE(state.hasNoiseChannel);
    EXPECT_EQ(state.drumChannel, 8);
    EXPECT_EQ(state.fmChannels, (std::vector<std::int16_t>{1, 1}));
    EXPECT_EQ(state.psgChannels, (std::vector<std::int16_t>{6, 6, 7}));
    // Five answers name channel 1 or 6 or a neighbour, but each XM channel has one entry: the
    // doubled 1 and 6 appear once, 7 is noise and 8 is drums.
    EXPECT_EQ(roleCodes(state), (std::vector<int>{1, 0, 0, 0, 0, 3, 4, 2}));
}

// ---------------------------------------------------------------------------
// The dialogue

TEST(ChannelRoleDialogue, WithDrumsAsksEveryQuestionInOrder) {
    // The noise question names the highest PSG number, here PSG2, and that channel is later asked
    // for as "the noise PSG" instead of by number.
    ScriptedRun script({"y", "5", "2", "y", "8", "1", "2", "3", "4", "5", "6", "7"});
    ASSERT_EQ(runStage(script, 8), std::nullopt);
    EXPECT_EQ(script.screen(),
              "Do you have a drum track (Y-N)? y\n"
              "How many FM channels (0-5)? 5\n"
              "How many PSG channels (0-3)? 2\n"
              "Is PSG2 used as noise (Y-N)? y\n"
              "What channel in the XM is the drums (1-8)? 8\n"
              "What channel in the XM is FM 1 (1-8)? 1\n"
              "What channel in the XM is FM 2 (1-8)? 2\n"
              "What channel in the XM is FM 3 (1-8)? 3\n"
              "What channel in the XM is FM 4 (1-8)? 4\n"
              "What channel in the XM is FM 5 (1-8)? 5\n"
              "What channel in the XM is PSG 1 (1-8)? 6\n"
              "What channel in the XM is the noise PSG (1-8)? 7\n");
}

TEST(ChannelRoleDialogue, WithoutDrumsAllowsSixFmChannelsAndNoDrumQuestion) {
    // The 7 is refused, which fixes the limit at 6 without drums; with drums the limit drops to 5.
    // The channel range follows the module and reads (1-12) here.
    ScriptedRun script({"n", "7", "6", "0", "1", "2", "3", "4", "5", "6"});
    ASSERT_EQ(runStage(script, 12), std::nullopt);
    EXPECT_EQ(script.screen(),
              "Do you have a drum track (Y-N)? n\n"
              "How many FM channels (0-6)? 7\n"
              "How many FM channels (0-6)? 6\n"
              "How many PSG channels (0-3)? 0\n"
              "What channel in the XM is FM 1 (1-12)? 1\n"
              "What channel in the XM is FM 2 (1-12)? 2\n"
              "What channel in the XM is FM 3 (1-12)? 3\n"
              "What channel in the XM is FM 4 (1-12)? 4\n"
              "What channel in the XM is FM 5 (1-12)? 5\n"
              "What channel in the XM is FM 6 (1-12)? 6\n");
    EXPECT_FALSE(script.state().hasDrums);
    // No drum question is asked, so the field stays 0, the value that stands for no drum channel.
    EXPECT_EQ(script.state().drumChannel, 0);
    EXPECT_EQ(script.state().fmCount, 6);
}

TEST(ChannelRoleDialogue, WithDrumsRefusesSixFmChannels) {
    // Both 6 and -1 bring the question back, while 0 is a valid count: no FM channel is asked for
    // and the drum question is the next about a channel.
    ScriptedRun script({"Y", "6", "-1", "0", "0", "1"});
    ASSERT_EQ(runStage(script, 4), std::nullopt);
    EXPECT_EQ(script.screen(),
              "Do you have a drum track (Y-N)? Y\n"
              "How many FM channels (0-5)? 6\n"
              "How many FM channels (0-5)? -1\n"
              "How many FM channels (0-5)? 0\n"
              "How many PSG channels (0-3)? 0\n"
              "What channel in the XM is the drums (1-4)? 1\n");
    EXPECT_EQ(script.state().fmCount, 0);
    EXPECT_TRUE(script.state().fmChannels.empty());
}

struct PsgCase {
    int count;
    const char* noise;  // the answer typed; nullptr when not asked
    // Full prompts in the order asked; their number equals count, since the noise channel is asked
    // for like the others.
    std::vector<std::string> channelQuestions;
    std::vector<int> roles;
};

TEST(ChannelRoleDialogue, PsgCountsWithAndWithoutNoise) {
    // With a count of 2 and noise, the channel answers are 1 and 2, so XM channel 1 becomes
    // melodic PSG (3) and XM channel 2 noise (4). Without noise both become 3.
    const PsgCase cases[] = {
        {0, nullptr, {}, {0, 0, 0, 0}},
        {1, "y", {"What channel in the XM is the noise PSG (1-4)? "}, {4, 0, 0, 0}},
        {1, "n", {"What channel in the XM is PSG 1 (1-4)? "}, {3, 0, 0, 0}},
        {2, "y",
         {"What channel in the XM is PSG 1 (1-4)? ", "What channel in the XM is the noise PSG (1-4)? "},
         {3, 4, 0, 0}},
        {2, "n",
         {"What channel in the XM is PSG 1 (1-4)? ", "What channel in the XM is PSG 2 (1-4)? "},
         {3, 3, 0, 0}},
        {3, "y",
         {"What channel in the XM is PSG 1 (1-4)? ", "What channel in the XM is PSG 2 (1-4)? ",
          "What channel in the XM is the noise PSG (1-4)? "},
         {3, 3, 4, 0}},
        {3, "n",
         {"What channel in the XM is PSG 1 (1-4)? ", "What channel in the XM is PSG 2 (1-4)? ",
          "What channel in the XM is PSG 3 (1-4)? "},
         {3, 3, 3, 0}},
    };
    for (const PsgCase& c : cases) {
        SCOPED_TRACE("PSG count " + std::to_string(c.count) + " noise " + (c.noise ? c.noise : "-"));
        std::vector<std::string> answers{"n", "0", std::to_string(c.count)};
        std::string expected =
            "Do you have a drum track (Y-N)? n\n"
            "How many FM channels (0-6)? 0\n"
            "How many PSG channels (0-3)? " + std::to_string(c.count) + "\n";
        // A null answer marks the row where the question must not appear, so neither an answer nor
        // a screen line is added.
        if (c.noise != nullptr) {
            answers.push_back(c.noise);
            expected += "Is PSG" + std::to_string(c.count) + " used as noise (Y-N)? " + c.noise + "\n";
        }
        // Answer k + 1 puts the PSG channels on XM channels 1, 2 and 3 in turn, which keeps them
        // apart and makes the expected tables easy to read.
        for (std::size_t k = 0; k < c.channelQuestions.size(); ++k) {
            answers.push_back(std::to_string(k + 1));
            expected += c.channelQuestions[k] + std::to_string(k + 1) + "\n";
        }
        ScriptedRun script(answers);
        ASSERT_EQ(runStage(script, 4), std::nullopt);
        EXPECT_EQ(script.screen(), expected);
        EXPECT_EQ(script.state().psgCount, c.count);
        // The null test has to come first, because the comparison reads the text. Making the right
        // side a std::string compares characters and not pointers.
        EXPECT_EQ(script.state().hasNoiseChannel, c.noise != nullptr && c.noise == std::string("y"));
        EXPECT_EQ(script.state().psgChannels.size(), static_cast<std::size_t>(c.count));
        EXPECT_EQ(roleCodes(script.state()), c.roles);
    }
}

TEST(ChannelRoleDialogue, OnlyTheQuestionWithTheBadAnswerIsAskedAgain) {
    // Mixes bad answers in before good ones: "yes" and an empty line for drums, 9 for the FM
    // count, "maybe" for noise, 0 and 5 for the drum channel, -3 for PSG 1. Neither an empty line
    // nor a longer word counts as Y or N, and earlier answers are kept.
    ScriptedRun script({"yes", "", "y", "9", "0", "3", "maybe", "n", "0", "5", "4", "-3", "1", "2", "3"});
    ASSERT_EQ(runStage(script, 4), std::nullopt);
    EXPECT_EQ(script.screen(),
              "Do you have a drum track (Y-N)? yes\n"
              "Do you have a drum track (Y-N)? \n"
              "Do you have a drum track (Y-N)? y\n"
              "How many FM channels (0-5)? 9\n"
              "How many FM channels (0-5)? 0\n"
              "How many PSG channels (0-3)? 3\n"
              "Is PSG3 used as noise (Y-N)? maybe\n"
              "Is PSG3 used as noise (Y-N)? n\n"
              "What channel in the XM is the drums (1-4)? 0\n"
              "What channel in the XM is the drums (1-4)? 5\n"
              "What channel in the XM is the drums (1-4)? 4\n"
              "What channel in the XM is PSG 1 (1-4)? -3\n"
              "What channel in the XM is PSG 1 (1-4)? 1\n"
              "What channel in the XM is PSG 2 (1-4)? 2\n"
              "What channel in the XM is PSG 3 (1-4)? 3\n");
}

TEST(ChannelRoleDialogue, RefusedLineShowsOnlyThePromptMarkAgain) {
    // A line that cannot be read as one number is treated apart from a number out of range. "3,4"
    // holds two values and 40000 is above 32767, the largest 16-bit signed value, so both are
    // refused while reading and the prompt text is not repeated.
    ScriptedRun script({"n", "1", "0", "3,4", "40000", "2"});
    ASSERT_EQ(runStage(script, 8), std::nullopt);
    EXPECT_EQ(script.screen(),
              "Do you have a drum track (Y-N)? n\n"
              "How many FM channels (0-6)? 1\n"
              "How many PSG channels (0-3)? 0\n"
              "What channel in the XM is FM 1 (1-8)? 3,4\n"
              "Redo from start\n"
              "? 40000\n"
              "Overflow\n"
              "Redo from start\n"
              "? 2\n");
    EXPECT_EQ(script.state().fmChannels, (std::vector<std::int16_t>{2}));
}

TEST(ChannelRoleDialogue, RefusedLineAtTheNoiseQuestionShowsOnlyThePromptMark) {
    // "y," is refused as a line and leaves the bare mark. "x" is one readable value but neither Y
    // nor N, so it is the stage that asks again, with the full question.
    ScriptedRun script({"n", "0", "3", "y,", "x", "n", "1", "2", "3"});
    ASSERT_EQ(runStage(script, 4), std::nullopt);
    EXPECT_THAT(script.screen(), HasSubstr("Is PSG3 used as noise (Y-N)? y,\n"
                                           "Redo from start\n"
                                           "? x\n"
                                           "Is PSG3 used as noise (Y-N)? n\n"
                                           "What channel in the XM is PSG 1 (1-4)? "));
}

TEST(ChannelRoleDialogue, RefusedLineOnAFixedQuestionShowsItsTextAgain) {
    // The counterpart of the two tests above: for the drum question and the FM count, a refused
    // line brings back the full text and not a bare mark.
    ScriptedRun script({"y,n", "n", "abc", "0", "0"});
    ASSERT_EQ(runStage(script, 8), std::nullopt);
    EXPECT_EQ(script.screen(),
              "Do you have a drum track (Y-N)? y,n\n"
              "Redo from start\n"
              "Do you have a drum track (Y-N)? n\n"
              "How many FM channels (0-6)? abc\n"
              "Redo from start\n"
              "How many FM channels (0-6)? 0\n"
              "How many PSG channels (0-3)? 0\n");
}

TEST(ChannelRoleDialogue, ConflictIsFoundOnlyAfterEveryQuestion) {
    // Drums and FM 1 both get channel 3, so the conflict exists before the PSG question, yet that
    // question is still asked and takes the 5.
    ScriptedRun script({"y", "1", "1", "n", "3", "3", "5"});
    EXPECT_EQ(runStage(script, 8), "FM1 and drums both on channel 3");
    EXPECT_EQ(script.answersLeft(), 0u);
    EXPECT_THAT(script.screen(), ::testing::EndsWith("What channel in the XM is PSG 1 (1-8)? 5\n"));
}

TEST(ChannelRoleDialogue, EndOfInputTravelsOut) {
    ScriptedRun script({"y", "2"});
    // The stage is called without runStage, so no catch stands between it and the check. The
    // channel count therefore has to be set here. Input runs out at the PSG count question.
    prepareModule(script.state(), 8);
    EXPECT_THROW(assignChannelRoles(script.run()), InputEnded);
}

}  // namespace
}  // namespace smpsforge
