// The stage's character step: fading in and out, placement in the three
// slots, the jump, and who speaks.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "runtime/elements/character.hpp"
#include "runtime/elements/dialogue.hpp"
#include "runtime/ingame/stage.hpp"
#include "suvela2d/core/puppet/puppet.hpp"

namespace ov::runtime {
namespace {

// The puppet has no parameters, so postInit binds nothing. breathe still changes on an update, and
// that is what step looks at.
Character withPuppet() {
    Character c("Alice", "m", 4.0f);
    c.puppet = std::make_unique<sv::Puppet>();
    c.postInit();
    return c;
}

// Runs frame i (time i seconds) and tells whether the character animated,
// which it does exactly when it is drawn.
bool step(Character& c, int i, float delta = 1.0f / 60.0f) {
    const double t = 100.0 + i;
    ovCharacterPrepare(c, CharacterFrame{t, delta, 1.0f, nullptr}, false);
    return c.breathe == static_cast<float>((std::sin(t) + 1) / 2);
}

TEST(Stage, AShownCharacterFadesInOverTenFramesAndIsDrawnInEach) {
    Character c = withPuppet();
    c.visible = true;
    for (int i = 1; i <= 12; ++i) {
        EXPECT_TRUE(step(c, i)) << i;
        // Repeated adding of 0.1f gathers rounding errors, hence the tolerance. The two frames
        // past the tenth show that alpha stops at 1.
        EXPECT_NEAR(c.alpha, std::min(1.0f, 0.1f * static_cast<float>(i)), 1e-6) << i;
    }
    EXPECT_EQ(c.alpha, 1.0f);
}

TEST(Stage, AHiddenCharacterIsDrawnNineMoreFramesAndGoneFromTheTenth) {
    Character c = withPuppet();
    c.alpha = 1.0f;
    for (int i = 1; i <= 9; ++i) EXPECT_TRUE(step(c, i)) << i;
    // alpha changes before the decision to draw: the tenth step takes it to 0 and that same frame
    // is already skipped.
    EXPECT_FALSE(step(c, 10));
    EXPECT_EQ(c.alpha, 0.0f);
    EXPECT_FALSE(step(c, 11));
    // Shown again, it is drawn at once.
    c.visible = true;
    EXPECT_TRUE(step(c, 12));
}

TEST(Stage, ACharacterWithoutPuppetIsNeverStepped) {
    Character c("Narrator", "none");
    c.visible = true;
    EXPECT_FALSE(step(c, 1));
    // Without a puppet even the fade stands still, although the character is visible.
    EXPECT_EQ(c.alpha, 0.0f);
}

TEST(Stage, PlacementScalesLiftsAndEasesTowardsTheSlot) {
    struct Case {
        int position;
        float slot;
    };
    // Positions outside 0 to 2 fall back to the centre slot.
    const std::vector<Case> cases{{0, -512}, {1, 0}, {2, 512}, {5, 0}, {-1, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.position);
        Character c = withPuppet();
        c.visible = true;
        c.position = k.position;
        // Starts away from all three slots, so the centre has to cause movement too.
        c.puppet->transform.translation.x = 100.0f;
        const float dt = 0.05f;
        step(c, 1, dt);
        const sv::Transform& t = c.puppet->transform;
        EXPECT_EQ(t.scale.x, 0.4f);
        EXPECT_EQ(t.scale.y, 0.4f);
        EXPECT_EQ(t.translation.y, 512.0f);
        // For slot -512 the distance is 612, and 0.0001^0.05 keeps about 0.631 of it, which gives
        // roughly -125.9.
        EXPECT_EQ(t.translation.x,
                  static_cast<float>((100.0L - k.slot) * std::pow(0.0001L, static_cast<long double>(dt)) + k.slot));
        // A second of frames takes it the whole way.
        for (int i = 2; i < 62; ++i) step(c, i, 1.0f / 60.0f);
        // Sixty more frames leave 0.0001 of the remaining 386 units, about 0.04, within the
        // tolerance.
        EXPECT_NEAR(t.translation.x, k.slot, 0.1f);
    }
}

TEST(Stage, AJumpLiftsTheCharacterAndAHiddenOneKeepsItsPlace) {
    Character c = withPuppet();
    c.visible = true;
    c.position = 1;
    c.jump = 8;
    step(c, 1);
    // The lift is subtracted from the base height of 512.
    EXPECT_EQ(c.puppet->transform.translation.y, 512.0f - 8 * stageJumpLift);
    c.jump = 0;
    c.visible = false;
    c.alpha = 0;
    c.position = 2;
    step(c, 2);
    // Slot 2 would pull x towards 512, but a character that is not drawn is not placed either.
    EXPECT_EQ(c.puppet->transform.translation.x, 0.0f);
}

TEST(Stage, OnlyTheSpeakerOfAnUnfinishedLineSpeaksUnlessItTalksForEveryone) {
    struct Case {
        const char* speaker;
        const char* line;
        bool question;
        bool forced;
        bool speaks;
    };
    const std::vector<Case> cases{
        {"Alice", "Hello", false, false, true},  {"Bob", "Hello", false, false, false},
        {"Bob", "Hello", false, true, true},      {"", "Hello", false, false, false},
        {"Alice", "", false, false, false},       // an empty line is done at once
        {"Alice", "Which?", true, false, false},  {"Alice", "Which?", true, true, false},
    };
    // Forced talking stands in for a matching name, but not for a missing line: a question keeps
    // mouths still even when forced.
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.speaker) + ": " + k.line);
        DialogueRenderer text;
        if (k.question)
            text.pushQuestions(k.line, {"a", "b"});
        else
            text.push(k.speaker, k.line);
        Character c = withPuppet();
        EXPECT_EQ(ovCharacterSpeaks(c, text, k.forced), k.speaks);
    }
    // Once the line is typed out nobody speaks.
    DialogueRenderer text;
    text.push("Alice", "Hi");
    text.skip();
    text.update();
    ASSERT_TRUE(text.isDone());
    // Both reasons to speak hold here, the matching name and the forced talking, and the finished
    // line outweighs them.
    EXPECT_FALSE(ovCharacterSpeaks(withPuppet(), text, true));
}

}  // namespace
}  // namespace ov::runtime
