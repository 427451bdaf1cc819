// The motion of the SimplePhysics pendulum and of the physics automation's
// chain, frame by frame against a reference integration written here from
// the equations of the motion, with settings away from every default.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "suvela2d/core/automation/phys.hpp"
#include "suvela2d/core/nodes/drivers/simplephysics.hpp"
#include "suvela2d/core/param/parameter.hpp"
#include "suvela2d/core/puppet/puppet.hpp"
#include "tests/suvela2d/motion/motion_support.hpp"

namespace sv {
namespace {

using svmath::vec2;
using test::FakeClock;

// The pendulum: θ'' = -(g/L)·sin θ - ζ·θ'·2·sqrt(g/L), integrated with the
// classic fourth-order Runge-Kutta step in float, in steps of 0.01 s and a
// remainder per frame, the angle taken again from the bob before each step.
struct ReferencePendulum {
    float g, length, damping;
    vec2 anchor, bob;
    float angle = 0, dAngle = 0;

    void slope(float a, float da, float& dA, float& dDA) const {
        const float k = g / length;
        const float c = k < 0 ? std::numeric_limits<float>::quiet_NaN() : 2 * std::sqrt(k);
        dA = da;
        dDA = std::sin(a) * (-k) - (damping * da) * c;
    }
    void tick(float h) {
        const vec2 d = bob - anchor;
        angle = std::atan2(-d.x, d.y);
        const float a0 = angle, v0 = dAngle;
        float k1a, k1v, k2a, k2v, k3a, k3v, k4a, k4v;
        slope(a0, v0, k1a, k1v);
        slope(k1a * h * 0.5f + a0, k1v * h * 0.5f + v0, k2a, k2v);
        slope(k2a * h * 0.5f + a0, k2v * h * 0.5f + v0, k3a, k3v);
        slope(k3a * h + a0, k3v * h + v0, k4a, k4v);
        const float a = ((2 * k3a + (2 * k2a + k1a)) + k4a) * h / 6 + a0;
        const float v = ((2 * k3v + (2 * k2v + k1v)) + k4v) * h / 6 + v0;
        if (std::isfinite(a) && std::isfinite(v)) angle = a, dAngle = v;
        bob = anchor + vec2(-std::sin(angle), std::cos(angle)) * length;
    }
    void frame(double delta) {
        auto r = static_cast<float>(std::min(delta, 10.0));
        while (double(r) > 0.01) {
            tick(0.01f);
            r = static_cast<float>(double(r) - 0.01);
        }
        tick(r);
    }
    // The value the driven parameter receives (output scale 1), the bob
    // given relative to the anchor (the driver's node is only translated).
    vec2 output(ParamMapMode mode) const {
        vec2 d = bob - anchor;
        const float rel = float(std::hypot(double(d.x), double(d.y))) / length;
        d = d / float(std::hypot(double(d.x), double(d.y)));
        if (mode == ParamMapMode::XY) return vec2(d.x * rel, -(d.y * rel - 1));  // y up: 0 at rest
        return vec2(std::atan2(-d.x, d.y) / std::numbers::pi_v<float>, rel);
    }
};

TEST(PhysicsReference, APendulumSwingsAsItsEquationsSayWithThePuppetsScaleAndGravity) {
    for (const ParamMapMode mode : {ParamMapMode::XY, ParamMapMode::AngleLength}) {
        SCOPED_TRACE(std::string(enumName(mode)));
        FakeClock clock;
        Puppet puppet;
        puppet.physics.pixelsPerMeter = 400.0f;
        puppet.physics.gravity = 5.0f;
        auto p = std::make_shared<Parameter>("Hair", true);
        p->min = vec2(-1, -1);
        p->max = vec2(1, 1);
        puppet.parameters.push_back(p);
        auto* sp = svMakeChild<SimplePhysics>(*puppet.root());
        sp->gravity = 1.5f;
        sp->length = 80.0f;
        sp->angleDamping = 0.2f;
        sp->mapMode = mode;
        sp->param(p.get());
        sp->reset();
        puppet.rescanNodes();
        // 1.5 × 5 m/s² × 400 pixels per metre.
        EXPECT_EQ(sp->getGravity(), 3000.0f);

        ReferencePendulum ref{3000.0f, 80.0f, 0.2f, vec2(0, 0), vec2(0, 80)};
        // The node jumps 40 to the right: the bob, left behind, swings.
        sp->nodeTransform.translation.x = 40.0f;
        sp->transformChanged();
        ref.anchor = vec2(40, 0);
        float widest = 0;
        for (int frame = 0; frame < 120; ++frame) {
            SCOPED_TRACE(frame);
            clock.advance(0.025);  // two steps of 0.01 and one of 0.005
            puppet.update();
            ref.frame(0.025);
            const vec2 want = ref.output(mode);
            EXPECT_NEAR(p->value.x, want.x, 2e-4f);
            EXPECT_NEAR(p->value.y, want.y, 2e-4f);
            widest = std::max(widest, std::fabs(want.x));
        }
        EXPECT_GT(widest, 0.1f);  // the swing is wide enough to tell the settings apart
    }
}

// The chain: every node takes its last displacement plus the gravity term,
// then 2N + 4 passes pin node 0 to the first binding's value and pull each
// pair of neighbours towards the rest distance of the second, no node rising
// above the one before it; each node's x is then clamped to its range.
struct ReferenceChain {
    std::vector<VerletNode> nodes;
    float gravity, bounciness;

    void constrain(float pin) {
        nodes[0].position = vec2(pin, 0);
        for (std::size_t i = 1; i < nodes.size(); ++i) {
            VerletNode &a = nodes[i - 1], &b = nodes[i];
            const vec2 diff = a.position - b.position;
            const float d = svmath::distance(a.position, b.position);
            const float f = d > 0 ? ((b.distance - d) / d) * 0.5f : 0;
            a.position = a.position + diff * f;
            b.position = b.position - diff * f;
            b.position.y = std::max(b.position.y, a.position.y);
        }
    }
    void frame(double delta, float pin, vec2 range) {
        const auto g2 = static_cast<float>(delta * delta);
        for (VerletNode& n : nodes) {
            const vec2 old = n.position;
            n.position = (n.position - n.oldPosition) + (vec2(0, gravity) * g2) * bounciness;
            n.oldPosition = old;
        }
        for (std::size_t pass = 0; pass < 2 * nodes.size() + 4; ++pass) constrain(pin);
        for (VerletNode& n : nodes) n.position.x = std::clamp(n.position.x, range.x, range.y);
    }
};

TEST(PhysicsReference, AChainRelaxesInTwiceItsLengthPlusFourPasses) {
    FakeClock clock;
    Puppet puppet;
    auto p = std::make_shared<Parameter>("Tail", false);
    p->min = vec2(-100, -100);
    p->max = vec2(100, 100);
    p->value = vec2(6, 0);
    puppet.parameters.push_back(p);
    PhysicsAutomation chain(puppet);
    const vec2 range(-50, 50);
    AutomationBinding b;
    b.paramName = "Tail";
    b.range = range;
    for (int i = 0; i < 4; ++i) chain.bind(b);
    chain.finalize(puppet);
    chain.gravity = 30.0f;
    chain.bounciness = 0.5f;
    // Far from their rest distances, so that every pass still moves them.
    const vec2 start[4] = {vec2(0, 0), vec2(-3, 2), vec2(4, 9), vec2(-6, 15)};
    const float rest[4] = {1, 2, 0.5f, 3};
    for (int i = 0; i < 4; ++i) {
        chain.nodes[i].position = chain.nodes[i].oldPosition = start[i];
        chain.nodes[i].distance = rest[i];
    }
    ReferenceChain ref{chain.nodes, 30.0f, 0.5f};
    for (int frame = 0; frame < 5; ++frame) {
        SCOPED_TRACE(frame);
        clock.advance(0.02);
        chain.update();
        ref.frame(0.02, 6.0f, range);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(chain.nodes[i].position.x, ref.nodes[i].position.x, 1e-4f) << i;
            EXPECT_NEAR(chain.nodes[i].position.y, ref.nodes[i].position.y, 1e-4f) << i;
        }
    }
}

}  // namespace
}  // namespace sv
