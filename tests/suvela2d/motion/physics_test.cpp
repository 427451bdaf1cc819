// The physics system and the SimplePhysics driver, with the library clock
// driven by the test.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "suvela2d/core/nodes/drivers/simplephysics.hpp"
#include "suvela2d/core/nodes/registry.hpp"
#include "suvela2d/core/param/parameter.hpp"
#include "suvela2d/core/puppet/puppet.hpp"
#include "suvela2d/phys/pendulum.hpp"
#include "tests/suvela2d/motion/motion_support.hpp"

namespace sv {
namespace {

using svmath::vec2;
using test::FakeClock;

// x' = -x, and a variable whose slope is NaN when `poison` is set.
class Decay : public PhysicsSystem {
public:
    // The base class is given the addresses of these two fields, so a tick changes them in place
    // and a test can set or read them directly between ticks.
    float x = 1.0f, y = 2.0f;
    bool poison = false;
    Decay() {
        // The order of registration is the order of getState(), which is why the test below
        // expects x first and y second.
        addVariable(&x);
        addVariable(&y);
    }
    void eval(float) override {
        // A slope is assigned to the variable itself, not to an index. With y's slope at 0, y
        // stays at 2 through a good step, so a change in y could come only from a failed one.
        setD(x, -x);
        setD(y, poison ? std::numeric_limits<float>::quiet_NaN() : 0.0f);
    }
    void updateAnchor() override {}
    void drawDebug(const svmath::mat4&) override {}
};

TEST(PhysicsSystem, OneRungeKuttaStepMatchesTheSeriesAndAFailedStepIsUndoneWhole) {
    Decay d;
    // One step with h = 0.1. The series gives 1 - 0.1 + 0.005 - 0.000167 + 0.000004, about
    // 0.904838, and the tolerance of 1e-7 is tight enough to tell it from a third-order result.
    d.tick(0.1f);
    // RK4 on x' = -x: 1 - h + h²/2 - h³/6 + h⁴/24.
    EXPECT_NEAR(d.x, 1.0 - 0.1 + 0.005 - 0.1 * 0.1 * 0.1 / 6 + 0.0001 / 24, 1e-7);
    EXPECT_FLOAT_EQ(d.t, 0.1f);
    EXPECT_EQ(d.getState(), (std::vector<float>{d.x, 2.0f}));

    const float before = d.x;
    // From here x still has a finite slope while y's is NaN, so the step goes wrong in one
    // variable only. Keeping the good half would leave the state torn between two times.
    d.poison = true;
    d.tick(0.1f);
    EXPECT_EQ(d.x, before);  // x was updated before y failed: restored too
    EXPECT_EQ(d.y, 2.0f);
    EXPECT_FLOAT_EQ(d.t, 0.2f);  // the time still advances
}

// Records the step lengths it is given.
class StepLog : public PhysicsSystem {
public:
    // The entries stay in call order, so the last one is the remainder step of the frame.
    std::vector<float> steps;
    void eval(float) override {}
    // Replaces the integration altogether: the driver's own splitting of the frame is seen without
    // the numerics of a model.
    void tick(float h) override { steps.push_back(h); }
    void updateAnchor() override {}
    void drawDebug(const svmath::mat4&) override {}
};

// A frame is cut into steps of 0.01 while more than 0.01 is left, and what is left then goes into
// one last step. So 0.035 gives three full steps and 0.005, while exactly 0.01 gives no full step
// and a remainder of 0.01. 25 s is cut to 10 s and gives the same 999 full steps as 10 s does. A
// delta of 0 still makes one step, of length 0.
TEST(SimplePhysicsDriver, AFrameIsIntegratedInStepsOfTenMillisecondsCappedAtTenSeconds) {
    struct Case {
        double delta;
        std::size_t fullSteps;
        float restLow, restHigh;  // the remainder step
    } cases[] = {{0.035, 3, 0.004999f, 0.005001f},
                 {0.01, 0, 0.01f, 0.01f},
                 {25.0, 999, 0.009f, 0.01f},
                 {10.0, 999, 0.009f, 0.01f},
                 {0.0, 0, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delta);
        // The constructor takes the first sample at 100, so the advance below yields exactly the
        // case's delta and not the distance from zero.
        FakeClock clock(100.0);
        SimplePhysics sp;
        auto log = std::make_unique<StepLog>();
        // The driver takes ownership in the next line. This plain pointer stays usable as long as
        // sp keeps that system.
        StepLog* steps = log.get();
        sp.system = std::move(log);
        clock.advance(c.delta);
        sp.updateDriver();
        // The extra one is the remainder step. This has to be an assertion that stops the test,
        // because the loop and back() below index the list.
        ASSERT_EQ(steps->steps.size(), c.fullSteps + 1);
        for (std::size_t i = 0; i < c.fullSteps; ++i) EXPECT_EQ(steps->steps[i], 0.01f);
        EXPECT_GE(steps->steps.back(), c.restLow);
        EXPECT_LE(steps->steps.back(), c.restHigh);
    }
}

// A puppet with one SimplePhysics node at (0, 0) below the root, driving a
// 2D parameter.
struct PhysicsRig {
    // Declared first because the initialiser of sp already needs the puppet's root. The puppet
    // owns both the node and the parameter, and the two pointers below merely refer to them.
    Puppet puppet;
    SimplePhysics* sp = svMakeChild<SimplePhysics>(*puppet.root());
    Parameter* param = nullptr;

    explicit PhysicsRig(PhysicsModel model = PhysicsModel::Pendulum, ParamMapMode mode = ParamMapMode::AngleLength) {
        auto p = std::make_shared<Parameter>("Hair", true);
        p->min = vec2(-1, -1);
        p->max = vec2(1, 1);
        puppet.parameters.push_back(p);
        param = p.get();
        // The mode and the parameter are set before the model, so the reset that comes with
        // modelType() already sees the final setup.
        sp->mapMode = mode;
        sp->param(param);
        sp->modelType(model);  // resets
        puppet.rescanNodes();  // the driver names its parameter now
    }
    void moveTo(float x) {
        // The translation is written straight into the field, so the node has to be told of the
        // change before the next update can see the new position.
        sp->nodeTransform.translation.x = x;
        sp->transformChanged();
    }
};

// Hanging at rest, the angle is 0 and the length relative to the configured one is 1, so a scale
// of (2, 3) gives (0, 3). In XY mode the rest position itself maps to (0, 0), which no scale can
// move.
TEST(SimplePhysicsDriver, AtRestItPushesItsRestOutputsScaled) {
    struct Case {
        ParamMapMode mode;
        PhysicsModel model;
        vec2 expected;
    } cases[] = {
        {ParamMapMode::AngleLength, PhysicsModel::Pendulum, vec2(0, 3)},
        {ParamMapMode::XY, PhysicsModel::Pendulum, vec2(0, 0)},
        {ParamMapMode::AngleLength, PhysicsModel::SpringPendulum, vec2(0, 3)},
    };
    for (const Case& c : cases) {
        // Packs mode and model into one number, the mode in the tens, so that a failure names its
        // case.
        SCOPED_TRACE(static_cast<int>(c.mode) * 10 + static_cast<int>(c.model));
        FakeClock clock;
        PhysicsRig rig(c.model, c.mode);
        rig.sp->outputScale = vec2(2, 3);
        // (The spring's rest length is shortened by g / K, so it hangs at the length.)
        for (int i = 0; i < 30; ++i) {
            clock.advance(1.0 / 60.0);
            rig.puppet.update();
        }
        EXPECT_NEAR(rig.param->value.x, c.expected.x, 1e-4f);
        EXPECT_NEAR(rig.param->value.y, c.expected.y, 2e-3f);
    }
}

TEST(SimplePhysicsDriver, APendulumSwingsAfterItsNodeMovesAndSettlesBelowTheNewAnchor) {
    FakeClock clock;
    PhysicsRig rig;
    // One frame at rest first: it fixes the starting output at (0, 1), so the later swing can come
    // only from the move.
    clock.advance(1.0 / 60.0);
    rig.puppet.update();
    EXPECT_EQ(rig.param->value, vec2(0, 1));

    rig.moveTo(10.0f);
    float largest = 0.0f, smallest = 0.0f;
    // Five seconds of frames. The extremes are gathered over the whole run because the final
    // values alone would not show that it swung at all.
    for (int frame = 0; frame < 5 * 60; ++frame) {
        clock.advance(1.0 / 60.0);
        rig.puppet.update();
        largest = std::max(largest, rig.param->value.x);
        smallest = std::min(smallest, rig.param->value.x);
    }
    EXPECT_GT(largest, 0.01f);     // left behind: swung out to the left of the anchor
    EXPECT_LT(smallest, -0.001f);  // and back past the vertical
    EXPECT_LT(std::fabs(rig.param->value.x), 1e-3f);
    EXPECT_LT(std::fabs(rig.param->value.y - 1.0f), 1e-3f);
    EXPECT_NEAR(rig.sp->anchor.x, 10.0f, 1e-5f);
}

// Kinetic, spring and gravity energy of a spring pendulum per unit mass.
double springEnergy(const SimplePhysics& sp, const SpringPendulum& s) {
    // Stiffness per unit mass follows from the frequency as k = (2πf)². At f = 1 that is about
    // 39.5.
    const double w = 2.0 * M_PI * sp.getFrequency();
    const double k = w * w;
    // The spring is shortened by the stretch that gravity causes, g / k, so that it hangs at the
    // configured length. With g = 9800, k = 39.5 and a length of 100 the rest length is about
    // -148; a negative value is fine in this formula.
    const double rest = sp.getLength() - sp.getGravity() / k;
    const double len = std::hypot(double(s.bob.x) - sp.anchor.x, double(s.bob.y) - sp.anchor.y);
    // Differences and squares are taken in double, so the float state's rounding is not made worse
    // by the check itself.
    const double v2 = double(s.dBob.x) * s.dBob.x + double(s.dBob.y) * s.dBob.y;
    // y grows downwards, so a larger bob.y means less potential energy and the gravity term is
    // subtracted.
    return 0.5 * v2 + 0.5 * k * (len - rest) * (len - rest) - sp.getGravity() * (double(s.bob.y) - sp.anchor.y);
}

TEST(SimplePhysicsDriver, AnUndampedSpringPendulumReleasedSidewaysKeepsItsEnergy) {
    FakeClock clock;
    SimplePhysics sp;
    // Both dampings have to go, since either one would drain energy and the comparison with the
    // start would mean nothing.
    sp.angleDamping = 0.0f;
    sp.lengthDamping = 0.0f;
    // This makes the system, so it has to come before the cast below, and before the bob is
    // placed, since a reset puts the bob back under its anchor.
    sp.modelType(PhysicsModel::SpringPendulum);
    auto& spring = static_cast<SpringPendulum&>(*sp.system);
    // At distance 100 from the anchor, as √(60² + 80²) = 100, so it starts at the hanging length
    // but about 37 degrees off the vertical.
    spring.bob = vec2(60.0f, 80.0f);  // released at rest, well off the vertical
    const double start = springEnergy(sp, spring);
    double worst = 0.0;
    float leftmost = spring.bob.x;
    for (int frame = 0; frame < 30 * 60; ++frame) {
        clock.advance(1.0 / 60.0);
        sp.updateDriver();
        worst = std::max(worst, std::fabs(springEnergy(sp, spring) - start));
        leftmost = std::min(leftmost, spring.bob.x);
    }
    EXPECT_LT(leftmost, -30.0f);  // it swings across
    // A NaN would slip through the loop: std::max and std::min keep their first argument when the
    // comparison with NaN is false. The drift would then look small, so finiteness is checked on
    // its own.
    ASSERT_TRUE(std::isfinite(spring.bob.x));
    // The swing holds some 3e5 units of energy; the integrator's drift stays
    // a small fraction of it.
    EXPECT_LT(worst, 0.01 * std::fabs(start)) << "energy at start " << start << ", drift " << worst;
}

TEST(SimplePhysicsDriver, BindablePropertiesCombineAndTurnNeutralEachFrame) {
    SimplePhysics sp;
    EXPECT_TRUE(sp.hasParam("lengthDamping"));
    EXPECT_TRUE(sp.hasParam("transform.t.x"));
    EXPECT_FALSE(sp.hasParam("wobble"));
    // The default is the neutral element of how a property combines: 0 for the added length, 1 for
    // the multiplied gravity and output scale.
    EXPECT_EQ(sp.getDefaultValue("length"), 0.0f);
    EXPECT_EQ(sp.getDefaultValue("outputScale.y"), 1.0f);
    EXPECT_TRUE(std::isnan(sp.getDefaultValue("wobble")));
    EXPECT_FALSE(sp.setValue("wobble", 2.0f));

    // Two bindings on one property within a frame: length adds up, 100 + 5 + 7 = 112, and gravity
    // multiplies, 2 · 3 = 6. The untouched y of the scale stays at 1.
    EXPECT_TRUE(sp.setValue("length", 5.0f));
    EXPECT_TRUE(sp.setValue("length", 7.0f));
    EXPECT_TRUE(sp.setValue("gravity", 2.0f));
    EXPECT_TRUE(sp.setValue("gravity", 3.0f));
    EXPECT_TRUE(sp.setValue("outputScale.x", 4.0f));
    EXPECT_EQ(sp.getLength(), 112.0f);
    EXPECT_EQ(sp.getValue("gravity"), 6.0f);
    EXPECT_EQ(sp.getGravity(), 6.0f * 9.8f * 1000.0f);
    EXPECT_EQ(sp.getOutputScale(), vec2(4, 1));

    // Drops what the bindings contributed and leaves the node's own values, so the next frame
    // combines from neutral again instead of piling up.
    sp.beginUpdate();
    EXPECT_EQ(sp.getLength(), 100.0f);
    EXPECT_EQ(sp.getValue("gravity"), 1.0f);
    EXPECT_EQ(sp.getOutputScale(), vec2(1, 1));
    EXPECT_EQ(sp.getAngleDamping(), 0.5f);
}

TEST(SimplePhysicsDriver, WithoutASystemOrParameterNothingIsWrittenOrBroken) {
    FakeClock clock;
    SimplePhysics sp;  // never reset: no system
    clock.advance(0.5);
    sp.updateDriver();
    sp.updateAnchors();
    sp.drawDebug();
    // The output starts as NaN and stays so until a system has run, which tells "no result yet"
    // from a real (0, 0).
    EXPECT_TRUE(std::isnan(sp.output.x));

    sp.reset();  // no parameter: the system runs, nothing is pushed
    clock.advance(0.5);
    sp.updateDriver();
    // The output is kept unmapped: 100 units of length here, where a parameter with the default
    // scale would receive 1.
    EXPECT_EQ(sp.output, vec2(0, 100));
    EXPECT_TRUE(sp.getAffectedParameters().empty());
}

TEST(SimplePhysicsRecord, ReadsDefaultsWritesItsKeysInOrderAndRefusesBadValues) {
    svInitNodes();
    ASSERT_TRUE(svHasNodeType("SimplePhysics"));  // on every thread from the start
    const std::string nodeKeys = R"("uuid":7,"name":"Hair","type":"SimplePhysics","enabled":true,"zsort":0,"transform":{})";
    auto plain = svInstantiateNode("SimplePhysics");
    {
        const std::string text = "{" + nodeKeys + "}";
        const JsonDocument doc = JsonDocument::parse(text);
        // The reader returns an optional error, so an empty result means that the record was read.
        ASSERT_FALSE(plain->deserializeFromJson(doc.root()));
    }
    auto& sp = static_cast<SimplePhysics&>(*plain);
    EXPECT_EQ(sp.modelType(), PhysicsModel::Pendulum);
    EXPECT_EQ(sp.mapMode, ParamMapMode::AngleLength);
    EXPECT_FALSE(sp.localOnly);
    EXPECT_EQ(sp.length, 100.0f);
    EXPECT_EQ(sp.angleDamping, 0.5f);
    // The largest 32-bit value stands for no parameter. It is written back as 4294967295 and not
    // left out.
    EXPECT_EQ(sp.paramUUID, 0xFFFFFFFFu);
    const std::string written = test::writeJson(sp);
    EXPECT_NE(written.find(R"("lockToRoot":false,"param":4294967295,"model_type":"Pendulum","map_mode":"AngleLength",)"
                           R"("gravity":1.0,"length":100.0,"frequency":1.0,"angle_damping":0.5,"length_damping":0.5,)"
                           R"("output_scale":[1.0,1.0],"local_only":false})"),
              std::string::npos)
        << written;

    struct Case {
        std::string keys;
        const char* error;  // the start of the returned error; null: reads
        float length;       // afterwards
    } cases[] = {
        {R"("length":"inf","gravity":2)", nullptr, std::numeric_limits<float>::infinity()},
        {R"("length":5,"gravity":"heavy")", "", 100.0f},  // gravity comes first and stops the reading
        {R"("frequency":"x","length":9)", "", 9.0f},     // length comes before frequency
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        SimplePhysics n;
        const std::string text = "{" + nodeKeys + "," + c.keys + "}";
        const JsonDocument doc = JsonDocument::parse(text);
        const JsonResult r = n.deserializeFromJson(doc.root());
        // The result holds a value exactly when reading stopped with an error.
        EXPECT_EQ(r.has_value(), c.error != nullptr);
        // Members read before the failing one keep their new values, so a refused record leaves
        // the node partly filled. The order that counts is the reader's, not that of the keys in
        // the text.
        EXPECT_EQ(n.length, c.length);
    }
    SimplePhysics n;
    const std::string bad = "{" + nodeKeys + R"(,"model_type":"Rope"})";
    const JsonDocument doc = JsonDocument::parse(bad);
    // An unknown enum name is thrown as an exception, while a bad number above came back as a
    // returned error. Callers have to be ready for both.
    EXPECT_THROW((void)n.deserializeFromJson(doc.root()), JsonException);
}

TEST(SimplePhysicsRecord, FinalizeResolvesTheParameterByUUIDAndResets) {
    const std::string doc =
        R"({"meta":{"name":"A","version":"1"},"nodes":{"uuid":1,"enabled":true,"zsort":0,"transform":{},"children":[)"
        R"({"uuid":2,"name":"Hair","type":"SimplePhysics","enabled":true,"zsort":0,"transform":{"trans":[5,6,0]},)"
        R"("param":10,"model_type":"SpringPendulum","length":40},)"
        R"({"uuid":3,"name":"Lost","type":"SimplePhysics","enabled":true,"zsort":0,"transform":{},"param":99}]},)"
        R"("param":[{"uuid":10,"name":"P","is_vec2":true,"axis_points":[[0,1],[0,1]]}]})";
    // The puppet reader makes its parameters through this factory, so it has to be set before the
    // document is read.
    svParameterSetFactory(svReadParameter);
    const auto puppet = test::readPuppet(doc);
    ASSERT_EQ(puppet->getDrivers().size(), 2u);
    auto* hair = puppet->find<SimplePhysics>(2);
    auto* lost = puppet->find<SimplePhysics>(3);
    ASSERT_TRUE(hair && lost);
    EXPECT_EQ(hair->param(), puppet->parameters[0].get());
    // Both nodes count as drivers, but the map is keyed by parameter and the second node has none
    // to enter.
    EXPECT_EQ(puppet->getParameterDrivers().size(), 1u);
    ASSERT_NE(dynamic_cast<SpringPendulum*>(hair->system.get()), nullptr);
    // The reset happened after the node's transform was read: the anchor is at (5, 6) and the bob
    // hangs 40 below it, at y = 46.
    EXPECT_EQ(static_cast<SpringPendulum&>(*hair->system).bob, vec2(5, 46));
    // No parameter has the uuid 99. The node still loads, and is simply left without a parameter.
    EXPECT_EQ(lost->param(), nullptr);
    EXPECT_TRUE(lost->getAffectedParameters().empty());
}

}  // namespace
}  // namespace sv
