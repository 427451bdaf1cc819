#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "runtime/elements/character.hpp"
#include "suvela2d/core/param/parameter.hpp"
#include "suvela2d/core/puppet/puppet.hpp"

namespace ov::runtime {
namespace {

using svmath::vec2;
namespace names = characterParams;

// Seven of these end up as pointers in Character. The mouth width is the exception: postInit sets
// its value and keeps no pointer to it.
const std::vector<std::string> allNames{names::breath, names::rightEyeBlink, names::leftEyeBlink, names::body,
                                        names::head,   names::mouthShape,    names::mouthWidth,   names::eyebrow};

// A generator that hands out the given draws in order, then zeros.
struct ScriptedDraws {
    std::deque<std::uint32_t> draws;
    // Counts the zeros handed out after the list has run dry as well, so a test notices surplus
    // draws.
    int taken = 0;
    // The returned function holds a pointer to this object, which must therefore outlive it and
    // stay where it is. CharacterFrame in turn takes the address of the function, so the tests
    // keep it in a named local.
    RandomDraw fn() {
        return [this] {
            ++taken;
            if (draws.empty()) return 0u;
            const std::uint32_t r = draws.front();
            draws.pop_front();
            return r;
        };
    }
};

// A puppet with the named parameters (2D ones for the yaw-pitch and shape
// controls), in a character that has bound them.
Character characterWith(const std::vector<std::string>& params, float blinkTime = 4.0f) {
    Character c("Alice", "chars/alice", blinkTime);
    c.puppet = std::make_unique<sv::Puppet>();
    for (const std::string& n : params) {
        const bool twoD = n == names::body || n == names::head || n == names::mouthShape;
        c.puppet->parameters.push_back(std::make_shared<sv::Parameter>(n, twoD));
    }
    // Must follow the loop: binding looks the names up in the puppet, and parameters added later
    // would stay unbound.
    c.postInit();
    return c;
}

// Returns the puppet's own parameter, so tests see what update wrote. A failed EXPECT_GE does not
// stop the function; at() then throws on the cast negative index instead of reading outside the
// vector.
sv::Parameter& param(Character& c, const std::string& n) {
    const std::int64_t i = c.puppet->findParameterIndex(n);
    EXPECT_GE(i, 0) << n;
    return *c.puppet->parameters.at(static_cast<std::size_t>(i));
}

// The remaining distance after easing for f: 0.0001^f, in long double.
float kept(float f) { return static_cast<float>(std::pow(0.0001L, static_cast<long double>(f))); }

// A delta so long that every eased value lands on its target.
constexpr float settle = 100.0f;

// The result is 3 plus the draw modulo 3. Since 2^32 = 3 * 1431655765 + 1, one value is left over;
// accepting it would make 3 slightly more likely than 4 or 5, so it is thrown away and another
// draw is taken.
TEST(CharacterBlinkTime, DrawsThreeToFiveAndRejectsTheIncompleteGroup) {
    struct Case {
        std::vector<std::uint32_t> draws;
        float expected;
        int taken;
    };
    const std::vector<Case> cases{
        {{0u}, 3, 1},
        {{1u}, 4, 1},
        {{2u}, 5, 1},
        {{0xFFFFFFFEu}, 5, 1},          // 4294967294 = 3 * 1431655764 + 2
        {{0xFFFFFFFFu, 4u}, 4, 2},      // the lone value past the last group of three
        {{0xFFFFFFFFu, 0xFFFFFFFFu, 3u}, 3, 3},
    };
    for (const Case& k : cases) {
        ScriptedDraws s{{k.draws.begin(), k.draws.end()}};
        const RandomDraw draw = s.fn();
        EXPECT_EQ(drawBlinkTime(draw), k.expected);
        EXPECT_EQ(s.taken, k.taken);
    }
}

TEST(Character, FreshCharacterHasTheInitialFields) {
    const Character c("Bob", "chars/bob", 5.0f);
    EXPECT_EQ(c.name, "Bob");
    EXPECT_EQ(c.model, "chars/bob");
    EXPECT_EQ(c.blinkTime, 5.0f);
    // NaN marks a character that has not been updated yet. It equals nothing, itself included, so
    // it needs isnan.
    EXPECT_TRUE(std::isnan(c.breathe));
    EXPECT_FALSE(c.visible);
    EXPECT_EQ(c.position, 0);
    EXPECT_EQ(c.alpha, 0.0f);
    EXPECT_EQ(c.jump, 0.0f);
    EXPECT_FALSE(c.forcetalk);
    EXPECT_EQ(c.puppet, nullptr);
}

TEST(Character, PostInitBindsByExactNameAndSetsMouthWidthOnce) {
    Character c = characterWith(allNames);
    // Comparing addresses shows that the character shares the puppet's parameter objects, so a
    // write through its pointer reaches the model.
    EXPECT_EQ(c.breath.get(), &param(c, names::breath));
    EXPECT_EQ(c.rightEyeBlink.get(), &param(c, names::rightEyeBlink));
    EXPECT_EQ(c.leftEyeBlink.get(), &param(c, names::leftEyeBlink));
    EXPECT_EQ(c.body.get(), &param(c, names::body));
    EXPECT_EQ(c.head.get(), &param(c, names::head));
    EXPECT_EQ(c.mouth.get(), &param(c, names::mouthShape));
    EXPECT_EQ(c.eyebrow.get(), &param(c, names::eyebrow));
    EXPECT_EQ(param(c, names::mouthWidth).value.x, 0.5f);

    // Names are compared byte for byte.
    Character other = characterWith({"breath", "Eye:: Right::Blink", "Head:: Yaw-Pitch "});
    EXPECT_EQ(other.breath, nullptr);
    EXPECT_EQ(other.rightEyeBlink, nullptr);
    EXPECT_EQ(other.head, nullptr);

    // Without a puppet nothing is bound and updates still run.
    Character bare("Narrator", "none");
    bare.postInit();
    bare.update(true, CharacterFrame{1.0, 0.1f, 1.0f, nullptr});
    // breathe is a field of the character and is computed without a bound parameter: sin(1) =
    // 0.841 gives about 0.921.
    EXPECT_FLOAT_EQ(bare.breathe, static_cast<float>((std::sin(1.0) + 1) / 2));
}

TEST(Character, BreathFollowsTheSineOfTheClock) {
    Character c = characterWith(allNames);
    // The third and fifth times are pi/2 and 3 pi/2, where breathe reaches its extremes 1 and 0.
    // At 0.0 a blink cycle starts while the frame carries no random source, so update has to cope
    // with a null one there.
    for (const double t : {0.0, 0.5, 1.5707963267948966, 3.0, 4.71238898038469, 1000.25}) {
        c.update(false, CharacterFrame{t, 0.016f, 1.0f, nullptr});
        const auto expected = static_cast<float>((std::sin(t) + 1.0) / 2.0);
        EXPECT_EQ(c.breathe, expected) << t;
        EXPECT_EQ(param(c, names::breath).value.x, expected) << t;
    }
}

TEST(Character, EyesShutOnlyInTheFifthOfASecondBeforeTheBlinkTime) {
    struct Case {
        double t;
        float target;
    };
    // Blink time 4: shut while 3.8 < t mod 6 < 4.
    const std::vector<Case> cases{
        {3.79, 0}, {3.81, 1}, {3.9, 1}, {3.999, 1}, {4.0, 0}, {4.01, 0},
        {9.85, 1}, {15.7, 0}, {603.9, 1}, {605.9, 0}, {1.0, 0},
    };
    // A fresh character starts with open eyes, so no case inherits the state of the one before.
    // The later cycles reduce to the first: 9.85 and 603.9 become 3.85 and 3.9, both shut, while
    // 15.7 becomes 3.7 and 605.9 becomes 5.9, both open.
    for (const Case& k : cases) {
        Character c = characterWith(allNames, 4.0f);
        c.update(false, CharacterFrame{k.t, settle, 1.0f, nullptr});
        EXPECT_EQ(c.blink, k.target) << k.t;
        EXPECT_EQ(param(c, names::leftEyeBlink).value.x, k.target) << k.t;
        EXPECT_EQ(param(c, names::rightEyeBlink).value.x, k.target) << k.t;
    }
}

TEST(Character, BlinkEasesWithTwiceTheDelta) {
    Character c = characterWith(allNames, 4.0f);
    const float dt = 1.0f / 60.0f;
    c.update(false, CharacterFrame{3.85, dt, 1.0f, nullptr});
    // From 0 towards 1 the kept distance is 0.0001^(2/60), about 0.736, so the first frame shuts
    // the eyes by about 0.264. The formula is worked out in long double and rounded once at the
    // end, which the exact comparison depends on.
    const float first = static_cast<float>((0.0L - 1.0L) * std::pow(0.0001L, 2.0L * dt) + 1.0L);
    EXPECT_EQ(c.blink, first);
    c.update(false, CharacterFrame{3.85 + dt, dt, 1.0f, nullptr});
    // Starts from the rounded float of the first frame, because that is what the field holds
    // between updates. The time, about 3.867, is still inside the window.
    EXPECT_EQ(c.blink, static_cast<float>((static_cast<long double>(first) - 1.0L) * std::pow(0.0001L, 2.0L * dt) + 1.0L));
    // Open again after the blink time.
    c.update(false, CharacterFrame{4.5, settle, 1.0f, nullptr});
    EXPECT_EQ(c.blink, 0.0f);
}

TEST(Character, ANewBlinkTimeIsDrawnAtTheStartOfACycle) {
    Character c = characterWith(allNames, 4.0f);
    ScriptedDraws s{{0xFFFFFFFFu, 2u}};
    const RandomDraw draw = s.fn();
    // 6.5 lies half a second into the second cycle, so nothing is drawn.
    c.update(false, CharacterFrame{6.5, 0.016f, 1.0f, &draw});
    EXPECT_EQ(c.blinkTime, 4.0f);
    EXPECT_EQ(s.taken, 0);
    // 12.0 is exactly the start of the third cycle. The first value is rejected and the second, 2,
    // gives 3 + 2 = 5, so two draws are used. A silent mouth takes none, which keeps the count
    // clear.
    c.update(false, CharacterFrame{12.0, 0.016f, 1.0f, &draw});
    EXPECT_EQ(c.blinkTime, 5.0f);
    EXPECT_EQ(s.taken, 2);
}

// setExpression stores targets without moving the puppet; the parameters follow in the next
// update. That is why the fields are checked first and the parameter values after a frame.
TEST(Character, ExpressionsSetMouthRestAndEyebrowTarget) {
    struct Case {
        const char* name;
        vec2 mouthRest;
        float eyebrow;
    };
    const std::vector<Case> cases{
        {"sad", vec2(-1, 0), -1},   {"smug", vec2(1, 0), 0},         {"angry", vec2(-1, 0), 1},
        {"happy", vec2(1, 0), 0},   {"neutral", vec2(0.5f, 0), 0},   {"surprised", vec2(-1, 1), -1},
        {"uninterested", vec2(0, 0), 0},
    };
    for (const Case& k : cases) {
        Character c = characterWith(allNames);
        c.setExpression("angry");  // something else first, so every field changes
        c.setExpression("surprised");
        c.setExpression(k.name);
        EXPECT_EQ(c.mouthRest.x, k.mouthRest.x) << k.name;
        EXPECT_EQ(c.mouthRest.y, k.mouthRest.y) << k.name;
        EXPECT_EQ(c.eyebrowTarget, k.eyebrow) << k.name;
        // A silent frame takes the mouth and the eyebrow there.
        c.update(false, CharacterFrame{1.0, settle, 1.0f, nullptr});
        EXPECT_EQ(param(c, names::mouthShape).value.x, k.mouthRest.x) << k.name;
        EXPECT_EQ(param(c, names::mouthShape).value.y, k.mouthRest.y) << k.name;
        EXPECT_EQ(param(c, names::eyebrow).value.x, k.eyebrow) << k.name;
    }
}

TEST(Character, UnknownExpressionThrowsAndKeepsTheLastOne) {
    Character c = characterWith(allNames);
    c.setExpression("happy");
    // The match is exact, so a capital letter, an empty name and a trailing space fail just like
    // an unknown word.
    for (const char* bad : {"Neutral", "", "happy ", "joyful"}) {
        try {
            c.setExpression(bad);
            ADD_FAILURE() << bad;
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), "Unknown expression");
        }
        // The 1 is from "happy": the failed call must leave the stored expression as it was.
        EXPECT_EQ(c.mouthRest.x, 1.0f);
    }
}

TEST(Character, HeadBodyAndEyebrowEaseWithTheDelta) {
    Character c = characterWith(allNames);
    c.setHeadXY(vec2(-1, 0));
    c.setBodyXY(vec2(-1, 1));
    c.setExpression("angry");
    const float dt = 0.1f;
    const double t = 2.0;
    c.update(false, CharacterFrame{t, dt, 1.0f, nullptr});
    const float k = kept(dt);
    // 0.0001^0.1 = 10^-0.4.
    EXPECT_NEAR(k, 0.398107170553497, 1e-7);
    // The head's pitch carries a small share of the breath, so the expected value needs breathe at
    // the same time t.
    const float breathe = static_cast<float>((std::sin(t) + 1) / 2);
    EXPECT_EQ(param(c, names::head).value.x, static_cast<float>((0.0L + 1.0L) * std::pow(0.0001L, static_cast<long double>(dt)) - 1.0L));
    // The pitch target is 0, which leaves just the breath's share: about 0.955 * 0.05 = 0.048. The
    // factor is a double and the product is rounded to float once; a float factor could differ in
    // the last bit.
    EXPECT_EQ(param(c, names::head).value.y, static_cast<float>(0.0f + breathe * 0.05));
    EXPECT_EQ(param(c, names::body).value.x, easeTowards(0.0f, -1.0f, dt));
    EXPECT_EQ(param(c, names::body).value.y, easeTowards(0.0f, 1.0f, dt));
    EXPECT_EQ(param(c, names::eyebrow).value.x, easeTowards(0.0f, 1.0f, dt));
    EXPECT_NEAR(param(c, names::body).value.y, 1 - 0.398107170553497, 1e-6);
}

TEST(Character, LookingLeftReachesMostOfTheWayInHalfASecond) {
    Character c = characterWith(allNames);
    c.setHeadXY(vec2(-1, 0));
    const float dt = 1.0f / 60.0f;
    double t = 0;
    // Thirty frames make half a second, and 0.0001^0.5 = 0.01 of the way remains, hence -0.99.
    // Braced values are evaluated from left to right, so t has already advanced for the frame that
    // uses it.
    for (int i = 0; i < 30; ++i) c.update(false, CharacterFrame{t += dt, dt, 1.0f, nullptr});
    EXPECT_LE(param(c, names::head).value.x, -0.99f);
    // Easing approaches the target from one side and must not overshoot it.
    EXPECT_GT(param(c, names::head).value.x, -1.0f);
}

// This makes the motion independent of the frame rate. A quarter second keeps 0.1 of the distance,
// and two of them keep 0.1 * 0.1 = 0.01, the same as one half second.
TEST(Character, EasingIsTheSameWholeOrInSteps) {
    // Two steps of dt leave the distance 0.0001^(2 dt) as one step of 2 dt does.
    EXPECT_NEAR(easeTowards(easeTowards(1.0f, 0.0f, 0.25f), 0.0f, 0.25f), easeTowards(1.0f, 0.0f, 0.5f), 1e-7);
    EXPECT_EQ(easeTowards(1.0f, 0.0f, 1.0f), 0.0001f);
    EXPECT_EQ(easeTowards(0.25f, 0.25f, 0.3f), 0.25f);
    // With no time passed the factor is 0.0001^0 = 1, so the value stays put.
    EXPECT_EQ(easeTowards(0.5f, 1.0f, 0.0f), 0.5f);
}

TEST(Character, MouthMovesOnlyWhileSpeaking) {
    struct Case {
        double t;
        float speed;
        bool speaking;
        enum { Stays, Random, Rest } target;
    };
    // At speed 1 the period is 0.2 s: hold, jitter from half the period, rest
    // in the last 5 % (from 0.19 s on; 0.1895 still jitters, 0.1905 rests).
    // At speed 2 it is 0.1 s.
    const std::vector<Case> cases{
        {10.05, 1, true, Case::Stays},    {10.15, 1, true, Case::Random},  {10.11, 1, true, Case::Random},
        {10.195, 1, true, Case::Rest},    {10.1895, 1, true, Case::Random}, {10.1905, 1, true, Case::Rest},
        {10.15, 1, false, Case::Rest},    {10.03, 2, true, Case::Stays},   {10.07, 2, true, Case::Random},
        {10.098, 2, true, Case::Rest},    {10.0945, 2, true, Case::Random}, {10.0955, 2, true, Case::Rest},
        {10.07, 2, false, Case::Rest},
    };
    for (const Case& k : cases) {
        Character c = characterWith(allNames);
        c.setExpression("neutral");
        c.mouthTarget = vec2(0.25f, 0.75f);
        ScriptedDraws s{{0x80000000u, 0x40000000u}};
        const RandomDraw draw = s.fn();
        c.update(k.speaking, CharacterFrame{k.t, settle, k.speed, &draw});
        const vec2 v = param(c, names::mouthShape).value;
        switch (k.target) {
            case Case::Stays:
                EXPECT_EQ(v.x, 0.25f) << k.t;
                EXPECT_EQ(v.y, 0.75f) << k.t;
                EXPECT_EQ(s.taken, 0) << k.t;
                break;
            case Case::Random:
                EXPECT_EQ(v.x, 0.5f) << k.t;
                EXPECT_EQ(v.y, 0.25f) << k.t;
                EXPECT_EQ(s.taken, 2) << k.t;
                break;
            case Case::Rest:
                EXPECT_EQ(v.x, 0.5f) << k.t;
                EXPECT_EQ(v.y, 0.0f) << k.t;
                EXPECT_EQ(s.taken, 0) << k.t;
                break;
        }
    }
}

TEST(Character, RandomMouthShapesStayBelowOne) {
    Character c = characterWith(allNames);
    // The largest draw is the critical one: 4294967295 rounds up to 2^32 as a float, so a plain
    // float division would give exactly 1.
    ScriptedDraws s{{0xFFFFFFFFu, 0u}};
    const RandomDraw draw = s.fn();
    c.update(true, CharacterFrame{0.15, settle, 1.0f, &draw});
    EXPECT_LT(param(c, names::mouthShape).value.x, 1.0f);
    EXPECT_EQ(param(c, names::mouthShape).value.y, 0.0f);
}

TEST(Character, AMissingParameterDisablesOnlyItsOwnAnimation) {
    for (const std::string& missing : allNames) {
        std::vector<std::string> present;
        for (const std::string& n : allNames)
            if (n != missing) present.push_back(n);
        // Blink time 4 puts the frame at 3.95 inside the blink window from 3.8 to 4. The same time
        // is 0.15 into a 0.2 s mouth period, so the mouth takes a new shape as well.
        Character c = characterWith(present, 4.0f);
        c.setHeadXY(vec2(1, 0));
        c.setBodyXY(vec2(1, 1));
        c.setExpression("angry");
        ScriptedDraws s{{0x80000000u, 0x80000000u}};
        const RandomDraw draw = s.fn();
        // Inside the blink window and the mouth's jitter: every animation moves.
        c.update(true, CharacterFrame{3.95, settle, 1.0f, &draw});

        // The inputs are chosen so that x leaves zero for each parameter: the draws give 0.5, the
        // targets are 1, and the breath at 3.95 is about 0.14. The mouth width already has its 0.5
        // from postInit.
        const auto moved = [&](const std::string& n) { return param(c, n).value.x != 0.0f; };
        for (const std::string& n : present) EXPECT_TRUE(moved(n)) << n << " without " << missing;
        // Without the width all seven pointers are still bound, so the check below does not apply.
        if (missing == names::mouthWidth) continue;
        const bool bound = c.breath && c.rightEyeBlink && c.leftEyeBlink && c.body && c.head && c.mouth && c.eyebrow;
        EXPECT_FALSE(bound) << missing;
    }
}

}  // namespace
}  // namespace ov::runtime
