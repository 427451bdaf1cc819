// Animation lanes evaluated at frames in every interpolation, and the
// animation, lane and keyframe records.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "suvela2d/core/animation/animation.hpp"
#include "suvela2d/core/param/parameter.hpp"
#include "suvela2d/core/puppet/puppet.hpp"
#include "svmath/interpolate.hpp"
#include "tests/suvela2d/motion/motion_support.hpp"

namespace sv {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The frames are kept in the order given; callers of get() here pass them already sorted, since
// nothing in this helper calls updateFrames().
AnimationLane lane(InterpolateMode mode, std::vector<Keyframe> frames) {
    AnimationLane l;
    l.interpolation = mode;
    l.frames = std::move(frames);
    return l;
}

// The expected Bezier curve when the later keyframe's tension is 0; at t = 0.25 it gives 0.1875 -
// 0.03125 = 0.15625, below the linear 0.25.
float smoothstep(float t) { return 3 * t * t - 2 * t * t * t; }

TEST(AnimationLane, GetInEveryInterpolation) {
    using M = InterpolateMode;
    // Each keyframe is {frame, value, tension}. With values 0 and 1 ten frames apart, a linear
    // result equals the position t within the segment: frame 5 gives 0.5.
    const std::vector<Keyframe> two = {{0, 0.0f, 0.5f}, {10, 1.0f, 0.5f}};
    // Only the later keyframe differs from the list above, so the easing comes from its tension
    // alone.
    const std::vector<Keyframe> eased = {{0, 0.0f, 0.5f}, {10, 1.0f, 0.0f}};
    const std::vector<Keyframe> three = {{0, 0.0f, 0.5f}, {10, 1.0f, 0.5f}, {20, 3.0f, 0.5f}};
    // Cases point at the shared keyframe lists, which must outlive the table. With snap set, the
    // frame drops to the whole number below: 5.9 becomes 5 and gives 0.5, where rounding to the
    // nearest would give 0.6. For Cubic the last keyframe likewise stands in for the one after it,
    // so frame 15 uses 0, 1, 3, 3.
    struct Case {
        M mode;
        const std::vector<Keyframe>* frames;
        float frame;
        bool snap;
        float expected;
    } cases[] = {
        {M::Linear, &two, 5, false, 0.5f},
        {M::Stepped, &two, 5, false, 0.0f},
        {M::Stepped, &two, 10, false, 0.0f},  // on the later keyframe: still the segment's start
        {M::Linear, &two, 10, false, 1.0f},
        {M::Nearest, &two, 5, false, 0.0f},  // t exactly 0.5 keeps the earlier keyframe
        {M::Nearest, &two, 5.1f, false, 1.0f},
        {M::Linear, &two, 5.9f, false, 0.59f},
        {M::Linear, &two, 5.9f, true, 0.5f},
        {M::Bezier, &two, 2.5f, false, 0.25f},  // tension 0.5 is linear
        {M::Bezier, &eased, 2.5f, false, smoothstep(0.25f)},
        {M::COUNT, &two, 2.5f, false, 0.25f},  // names no mode: linear
        // Between the first two of three, the first keyframe stands in for the one before it.
        {M::Cubic, &three, 5, false, svmath::cubic(0.0f, 0.0f, 1.0f, 3.0f, 0.5f)},
        {M::Cubic, &three, 15, false, svmath::cubic(0.0f, 1.0f, 3.0f, 3.0f, 0.5f)},
        {M::Linear, &three, 15, false, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(enumName(c.mode)) + " at " + std::to_string(c.frame));
        EXPECT_FLOAT_EQ(lane(c.mode, *c.frames).get(c.frame, c.snap), c.expected);
    }
    // Before, at and past the ends, and at NaN, every mode gives the end keyframes' values.
    for (M mode : {M::Nearest, M::Linear, M::Stepped, M::Cubic, M::Bezier, M::COUNT}) {
        SCOPED_TRACE(enumName(mode));
        const AnimationLane l = lane(mode, two);
        EXPECT_EQ(l.get(-3), 0.0f);
        EXPECT_EQ(l.get(0), 0.0f);
        EXPECT_EQ(l.get(20), 1.0f);
        // NaN resolves to the first keyframe, with or without snapping.
        EXPECT_EQ(l.get(kNaN), 0.0f);
        EXPECT_EQ(l.get(kNaN, true), 0.0f);
        // A lane without keyframes gives 0; a lane with a single one gives its value at whatever
        // frame is asked, here 7 at frame 100.
        EXPECT_EQ(lane(mode, {}).get(4), 0.0f);
        EXPECT_EQ(lane(mode, {{3, 7.0f, 0.5f}}).get(100), 7.0f);
    }
}

// The two keyframes on frame 5 carry different values, 1 and 3, so the check can tell whether they
// kept their given order. An unstable sort could swap them and change which value a duplicate
// frame yields.
TEST(AnimationLane, UpdateFramesSortsStably) {
    AnimationLane l = lane(InterpolateMode::Linear, {{5, 1.0f, 0.5f}, {1, 2.0f, 0.5f}, {5, 3.0f, 0.5f}, {3, 4.0f, 0.5f}});
    l.updateFrames();
    std::vector<std::pair<int, float>> order;
    for (const Keyframe& k : l.frames) order.emplace_back(k.frame, k.value);
    EXPECT_EQ(order, (std::vector<std::pair<int, float>>{{1, 2.0f}, {3, 4.0f}, {5, 1.0f}, {5, 3.0f}}));
}

// A false result means the record was read without error. The lanes come back unresolved, as
// finalize() needs a puppet and is left to the caller.
Animation readAnimation(const std::string& text) {
    const JsonDocument doc = JsonDocument::parse(text);
    Animation a;
    EXPECT_FALSE(a.deserializeFromJson(doc.root()));
    return a;
}

TEST(AnimationRecord, WritesItsKeysInOrderAndReadsBackTheSame) {
    // The text is in the exact form the writer produces, key order and number spelling included,
    // because the last check compares it whole. The second lane's null keyframes read as an empty
    // list, which is written as null again.
    const std::string text =
        R"({"timestep":0.02,"additive":true,"length":40,"leadIn":2,"leadOut":38,"animationWeight":"inf","lanes":[)"
        R"({"interpolation":"Cubic","uuid":10,"target":1,"keyframes":[{"frame":0,"value":1.0,"tension":0.5},)"
        R"({"frame":10,"value":"-inf","tension":0.25}],"merge_mode":"Additive"},)"
        R"({"interpolation":"Linear","uuid":11,"target":0,"keyframes":null,"merge_mode":"Forced"}]})";
    const Animation a = readAnimation(text);
    EXPECT_EQ(a.timestep, 0.02f);
    EXPECT_TRUE(a.additive);
    EXPECT_EQ(a.length, 40);
    EXPECT_EQ(a.leadOut, 38);
    EXPECT_TRUE(std::isinf(a.animationWeight));
    ASSERT_EQ(a.lanes.size(), 2u);
    EXPECT_EQ(a.lanes[0].paramUUID, 10u);
    // Reading already creates the reference and its axis; only the parameter it points to waits
    // for finalize().
    ASSERT_TRUE(a.lanes[0].paramRef.has_value());
    EXPECT_EQ(a.lanes[0].paramRef->targetAxis, 1);
    EXPECT_EQ(a.lanes[0].frames[1].tension, 0.25f);
    EXPECT_EQ(a.lanes[0].mergeMode, ParamMergeMode::Additive);
    EXPECT_TRUE(a.lanes[1].frames.empty());
    // Unresolved lanes write their stored uuid; floats as members ("inf", not "+inf").
    EXPECT_EQ(test::writeJson(a), text);
}

// Problems surface in three ways: an absent key keeps its default, an incomplete keyframe returns
// an error that its lane drops, and a bad or absent interpolation name, or a bad merge mode,
// throws.
TEST(AnimationRecord, MissingKeysKeepDefaultsAndBadNamesThrow) {
    const Animation a = readAnimation(R"({"length":3,"lanes":[{"interpolation":"Stepped"},)"
                                      R"({"interpolation":"Nearest","keyframes":[{"frame":1,"value":2}]}]})");
    EXPECT_EQ(a.timestep, 0.0166f);
    // The default weight is NaN, which compares unequal even to itself, so it has to be tested
    // with isnan.
    EXPECT_TRUE(std::isnan(a.animationWeight));
    EXPECT_EQ(a.leadIn, -1);
    ASSERT_EQ(a.lanes.size(), 2u);
    EXPECT_EQ(a.lanes[0].mergeMode, ParamMergeMode::Forced);
    EXPECT_TRUE(a.lanes[0].frames.empty());
    EXPECT_EQ(a.lanes[0].paramUUID, 0u);
    // A keyframe without its tension fails its record; the lane ignores the error.
    ASSERT_EQ(a.lanes[1].frames.size(), 1u);
    // Equal first and last positions mean the key is not written twice.
    EXPECT_EQ(test::writeJson(a).find(R"("timestep")"), test::writeJson(a).rfind(R"("timestep")"));

    // Read directly, without a lane around it, the same keyframe shows the error that was dropped
    // above.
    const std::string keyframe = R"({"frame":1,"value":2})";
    const JsonDocument kd = JsonDocument::parse(keyframe);
    Keyframe k;
    const JsonResult missing = k.deserializeFromJson(kd.root());
    // A result that tests true carries an error.
    ASSERT_TRUE(missing);
    EXPECT_NE(missing->message.find("non-optional member 'tension' in Keyframe is missing."), std::string::npos);

    // The third text leaves out "interpolation" altogether: unlike the optional keys, it has no
    // default to fall back on.
    for (const char* bad : {R"({"lanes":[{"interpolation":"Smooth"}]})", R"({"lanes":[{"interpolation":"Linear","merge_mode":"Mix"}]})",
                            R"({"lanes":[{"keyframes":[]}]})"}) {
        SCOPED_TRACE(bad);
        const std::string text = bad;
        const JsonDocument doc = JsonDocument::parse(text);
        Animation b;
        EXPECT_THROW((void)b.deserializeFromJson(doc.root()), JsonException);
    }
}

TEST(AnimationRecord, FinalizeResolvesLanesAndTheWriterNamesTheParameter) {
    Puppet puppet;
    auto p = std::make_shared<Parameter>("Blink", false);
    p->uuid = 42;
    puppet.parameters.push_back(p);
    Animation a = readAnimation(R"({"lanes":[{"interpolation":"Linear","uuid":42,"target":0},)"
                                R"({"interpolation":"Linear","uuid":43,"target":1}]})");
    // Lanes are matched to parameters by uuid, so the parameter must be in the puppet before this
    // call. 42 finds Blink; 43 matches nothing and leaves a null param while the reference and its
    // axis stay.
    a.finalize(puppet);
    EXPECT_EQ(a.lanes[0].paramRef->param, p.get());
    EXPECT_EQ(a.lanes[1].paramRef->param, nullptr);
    p->uuid = 50;  // the writer takes the parameter's own uuid
    const std::string text = test::writeJson(a);
    EXPECT_NE(text.find(R"("uuid":50,"target":0)"), std::string::npos) << text;
    // With no parameter to ask, the writer falls back on the uuid that was read.
    EXPECT_NE(text.find(R"("uuid":43,"target":1)"), std::string::npos) << text;
    // A lane made by hand has no reference: no "uuid" and "target".
    Animation made;
    made.lanes.push_back(lane(InterpolateMode::Bezier, {}));
    EXPECT_NE(test::writeJson(made).find(R"("lanes":[{"interpolation":"Bezier","keyframes":null,"merge_mode":"Forced"}])"),
              std::string::npos);
    // An empty list of lanes is written as [], unlike empty keyframes, which become null.
    EXPECT_NE(test::writeJson(Animation()).find(R"("lanes":[])"), std::string::npos);
}

}  // namespace
}  // namespace sv
