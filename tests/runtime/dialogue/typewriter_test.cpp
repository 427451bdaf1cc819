// The typewriter: when each character of a line appears, how codes, spaces
// and pauses change that, skipping, speeds and the selection of a question.

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "runtime/elements/dialogue.hpp"

namespace {

using ov::runtime::DialogueRenderer;

// (update number, cursor after it), counting the update of the push as 1.
using Reveal = std::pair<int, std::int64_t>;

// `reveals` lists just the updates that moved the cursor, and `doneOn` is the update after which
// the line first counts as done.
struct RevealCase {
    const char* name;
    const char* text;
    float speed;
    std::vector<Reveal> reveals;
    int doneOn;
};

std::ostream& operator<<(std::ostream& os, const RevealCase& c) { return os << c.name; }

// Runs updates until the line is done (or a generous limit) and records
// every update that moved the cursor.
std::pair<std::vector<Reveal>, int> play(DialogueRenderer& text, int limit = 200) {
    std::vector<Reveal> reveals;
    // Starts from the present cursor, so only movement made by these updates is recorded.
    std::int64_t last = text.cursor();
    for (int update = 1; update <= limit; ++update) {
        text.update();
        if (text.cursor() != last) reveals.emplace_back(update, text.cursor());
        last = text.cursor();
        // Checked after the update, so even a line that is done beforehand gets one update.
        if (text.isDone()) return {reveals, update};
    }
    // -1 can't be an update number, so a line that never finishes fails the comparison.
    return {reveals, -1};
}

class Typewriter : public testing::TestWithParam<RevealCase> {};

TEST_P(Typewriter, RevealsOnTheExpectedUpdates) {
    const RevealCase& c = GetParam();
    DialogueRenderer text;
    text.setSpeed(c.speed);
    text.push("", c.text);
    const auto [reveals, doneOn] = play(text);
    EXPECT_EQ(reveals, c.reveals);
    EXPECT_EQ(doneOn, c.doneOn);
    // Codes count as revealed text too, even when the end of the line cuts them short.
    EXPECT_EQ(text.revealed(), text.text());
}

// The numbers fit a wait of 4 / speed. Speed 1 waits 4 and steps every 5 updates; speed 3 waits
// 1.33, rounded up to 2, and steps every 3. After a pause at speed 1 the step takes 5 + 8 = 13
// updates, so the 'b' of "a§pbc" comes on 23 instead of 15. A pause code is a step of its own,
// while other codes join the character after them: in "a§cFF0000FFbc" the cursor jumps from 1 to
// 12, ten for the code and one for 'b'.
INSTANTIATE_TEST_SUITE_P(
    Lines, Typewriter,
    testing::Values(
        // One character every ceil(wait) + 1 updates; done one step after the last.
        RevealCase{"FiveLettersSpeed1", "Hello", 1, {{5, 1}, {10, 2}, {15, 3}, {20, 4}, {25, 5}}, 30},
        RevealCase{"FiveLettersSpeed2", "Hello", 2, {{3, 1}, {6, 2}, {9, 3}, {12, 4}, {15, 5}}, 18},
        RevealCase{"FractionalWaitRoundsUp", "ab", 3, {{3, 1}, {6, 2}}, 9},
        // The last letter of a word shows together with the spaces after it.
        RevealCase{"RunOfSpaces", "ab   cd", 1, {{5, 1}, {10, 5}, {15, 6}, {20, 7}}, 25},
        RevealCase{"LeadingSpaces", "  a", 1, {{5, 2}, {10, 3}}, 15},
        RevealCase{"TrailingSpaces", "a  ", 1, {{5, 3}}, 10},
        // A pause delays the next character by twice the wait.
        RevealCase{"PauseSpeed1", "a§pbc", 1, {{5, 1}, {10, 3}, {23, 4}, {28, 5}}, 33},
        RevealCase{"PauseSpeed2", "a§pb", 2, {{3, 1}, {6, 3}, {13, 4}}, 16},
        // Codes show at once with the character after them.
        RevealCase{"ColourCode", "a§cFF0000FFbc", 1, {{5, 1}, {10, 12}, {15, 13}}, 20},
        RevealCase{"ChainedCodes", "§w§sab", 1, {{5, 5}, {10, 6}}, 15},
        RevealCase{"ResetCode", "§rab", 1, {{5, 3}, {10, 4}}, 15},
        RevealCase{"OtherLetterShowsWithItsSign", "§xy", 1, {{5, 2}, {10, 3}}, 15},
        RevealCase{"DoubledSignStartsACode", "§§cFF0000FFa", 1, {{5, 12}}, 10},
        // Codes cut short by the end of the text never read past it.
        RevealCase{"SignAtTheEnd", "ab§", 1, {{5, 1}, {10, 2}, {15, 3}}, 20},
        RevealCase{"ColourCodeCutShort", "a§cFF", 1, {{5, 1}, {10, 5}}, 15},
        RevealCase{"ShakeCodeAtTheEnd", "a§s", 1, {{5, 1}, {10, 3}}, 15},
        RevealCase{"PauseCodeAtTheEnd", "a§p", 1, {{5, 1}, {10, 3}}, 23}),
    [](const testing::TestParamInfo<RevealCase>& info) { return std::string(info.param.name); });

// An empty line is done from the push on, without an update, and later updates must leave the
// timer at 0.
TEST(Typewriter, EmptyLineIsDoneAtOnceAndNeverMoves) {
    DialogueRenderer text;
    text.push("Ayla", "");
    EXPECT_TRUE(text.isDone());
    for (int i = 0; i < 10; ++i) text.update();
    EXPECT_EQ(text.cursor(), 0);
    EXPECT_EQ(text.timer(), 0);
}

TEST(Typewriter, EveryLineStartsWithAFreshWait) {
    // The previous line ends in a pause, which leaves the timer behind.
    DialogueRenderer text;
    text.push("", "a§p");
    play(text);
    text.push("", "Hello");
    const auto [reveals, doneOn] = play(text);
    ASSERT_FALSE(reveals.empty());
    // A timer carried over from the pause would move the first letter away from update 5.
    EXPECT_EQ(reveals.front(), Reveal(5, 1));
    EXPECT_EQ(doneOn, 30);
}

struct SpeedCase {
    float given;
    float kept;
};

class Speeds : public testing::TestWithParam<SpeedCase> {};

TEST_P(Speeds, NonPositiveSpeedsBecomeOne) {
    DialogueRenderer text;
    text.setSpeed(GetParam().given);
    EXPECT_EQ(text.getSpeed(), GetParam().kept);
}

// NaN compares false with everything, so it becomes 1 only if the check asks whether the speed is
// above zero, not whether it is zero or less.
INSTANTIATE_TEST_SUITE_P(Values, Speeds,
                         testing::Values(SpeedCase{2, 2}, SpeedCase{0.5f, 0.5f}, SpeedCase{0, 1},
                                         SpeedCase{-1, 1}, SpeedCase{std::nanf(""), 1}));

// `updatesBefore` sets how far the line has come when it is skipped; `cursorAfter` is read
// straight after the skip.
struct SkipCase {
    const char* name;
    const char* text;
    int updatesBefore;
    std::int64_t cursorAfter;
};

std::ostream& operator<<(std::ostream& os, const SkipCase& c) { return os << c.name; }

class Skip : public testing::TestWithParam<SkipCase> {};

// The cursor goes to the length minus one unless it is already further.
TEST_P(Skip, ShowsAllButTheLastCharacterAndNeverGoesBack) {
    const SkipCase& c = GetParam();
    DialogueRenderer text;
    text.push("", c.text);
    for (int i = 0; i < c.updatesBefore; ++i) text.update();
    text.skip();
    // Done here means that the line no longer has to be waited for, although a character may still
    // be hidden.
    EXPECT_TRUE(text.isDone());
    EXPECT_EQ(text.cursor(), c.cursorAfter);
    // The next reveal step adds what is left.
    for (int i = 0; i < 5; ++i) text.update();
    EXPECT_EQ(text.revealed(), text.text());
}

// "ab§cFF0000FF" has 12 characters. After 15 updates the closing code is already shown and the
// cursor stays at 12; from a fresh start it lands on 11, inside the code. An empty line stays at 0
// instead of going to -1.
INSTANTIATE_TEST_SUITE_P(
    Lines, Skip,
    testing::Values(SkipCase{"Fresh", "Hello", 0, 4}, SkipCase{"Halfway", "Hello", 10, 4},
                    SkipCase{"AllShownNotYetDone", "Hello", 25, 5}, SkipCase{"SingleCharacter", "a", 0, 0},
                    SkipCase{"Empty", "", 0, 0}, SkipCase{"PastAClosingCode", "ab§cFF0000FF", 15, 12},
                    SkipCase{"IntoAClosingCode", "ab§cFF0000FF", 0, 11}),
    [](const testing::TestParamInfo<SkipCase>& info) { return std::string(info.param.name); });

// The selection counts from 0 and selToLua from 1. Moving past either end stays there and doesn't
// wrap round.
TEST(Questions, SelectionStaysWithinTheOptions) {
    DialogueRenderer text;
    text.pushQuestions("Which way?", {"Left", "Right", "Back"});
    EXPECT_TRUE(text.isQuestion());
    EXPECT_EQ(text.selToLua(), 1);
    text.selPrev();
    EXPECT_EQ(text.selection(), 0);
    text.selNext();
    text.selNext();
    EXPECT_EQ(text.selToLua(), 3);
    text.selNext();
    EXPECT_EQ(text.selToLua(), 3);
    text.selPrev();
    EXPECT_EQ(text.selToLua(), 2);
}

// The first question leaves its third option selected, an index the second question doesn't have,
// so the selection must start again along with the cursor.
TEST(Questions, ASecondQuestionShowsOnlyItsOwnOptionsWithTheFirstHighlighted) {
    DialogueRenderer text;
    text.pushQuestions("First?", {"a", "b", "c"});
    text.selNext();
    text.selNext();
    text.pushQuestions("Second?", {"Yes", "No"});
    EXPECT_EQ(text.options(), (std::vector<std::u32string>{U"Yes", U"No"}));
    EXPECT_EQ(text.selToLua(), 1);
    EXPECT_FALSE(text.isDone());
    EXPECT_EQ(text.cursor(), 0);
}

// Each push replaces what the other kind left behind: a line drops the options, and a question
// drops the speaker.
TEST(Questions, ALineAfterAQuestionIsNoQuestion) {
    DialogueRenderer text;
    text.pushQuestions("Stay?", {"Yes", "No"});
    text.push("Ayla", "Fine.");
    EXPECT_FALSE(text.isQuestion());
    EXPECT_EQ(text.getSpeaker(), "Ayla");
    text.pushQuestions("Go?", {"Yes"});
    EXPECT_EQ(text.getSpeaker(), "");
    EXPECT_TRUE(text.speakerText().empty());
}

// Whether it is a question depends on its options, not on its text.
TEST(Questions, EmptyQuestionIsDoneAtOnce) {
    DialogueRenderer text;
    text.pushQuestions("", {"Yes", "No"});
    EXPECT_TRUE(text.isDone());
    EXPECT_TRUE(text.isQuestion());
}

// With no options there is no last index to stop at, so both moves must leave the selection at 0.
TEST(Questions, SelectionWithoutOptionsStaysAtTheFirst) {
    DialogueRenderer text;
    text.pushQuestions("Nothing to pick?", {});
    EXPECT_FALSE(text.isQuestion());
    text.selNext();
    text.selPrev();
    EXPECT_EQ(text.selToLua(), 1);
}

// The lookup is set after the push and still answers for Ayla, so the name is looked up when asked
// and not stored with the line.
TEST(Speaker, ForceTalkComesFromTheLookup) {
    DialogueRenderer text;
    text.push("Ayla", "Hi");
    EXPECT_FALSE(text.getSpeakerAlwaysSpeaks());
    text.setForceTalkLookup([](const std::string& name) { return name == "Ayla"; });
    EXPECT_TRUE(text.getSpeakerAlwaysSpeaks());
    text.push("Bren", "Hi");
    EXPECT_FALSE(text.getSpeakerAlwaysSpeaks());
}

}  // namespace
