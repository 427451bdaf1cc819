// Automations: the sine and physics types in a puppet's frame with the clock
// driven by the test, their records, and the registry.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "suvela2d/core/automation/automation.hpp"
#include "suvela2d/core/automation/phys.hpp"
#include "suvela2d/core/automation/sine.hpp"
#include "suvela2d/core/nodes/node.hpp"
#include "suvela2d/core/nodes/registry.hpp"
#include "suvela2d/core/param/binding.hpp"
#include "suvela2d/core/param/parameter.hpp"
#include "suvela2d/core/puppet/puppet.hpp"
#include "tests/suvela2d/motion/motion_support.hpp"

namespace sv {
namespace {

using svmath::vec2;
using svmath::vec2u;
using test::FakeClock;

// A puppet with a parameter over [0, 10] whose value moves a node's x
// translation one to one (a value binding), and an automation on it.
struct AutoRig {
    Puppet puppet;
    Node* node = svMakeChild<Node>(*puppet.root());
    Parameter* param = nullptr;

    AutoRig() {
        auto p = std::make_shared<Parameter>("Breath", false);
        p->max = vec2(10, 10);
        auto* b = static_cast<ValueParameterBinding*>(p->addBinding(p->createBinding(node, "transform.t.x", false)));
        b->setValue(vec2u(0, 0), 0.0f);
        b->setValue(vec2u(1, 0), 10.0f);
        puppet.parameters.push_back(p);
        param = p.get();
    }
    template <class A>
    A& add(vec2 range, std::int32_t axis = 0) {
        auto a = std::make_unique<A>(puppet);
        AutomationBinding b;
        b.paramName = "Breath";
        b.axis = axis;
        b.range = range;
        a->bind(b);
        A& ref = *a;
        puppet.automation.push_back(std::move(a));
        ref.finalize(puppet);
        return ref;
    }
    // One frame; the node's x as the bound parameter left it.
    float frame() {
        puppet.update();
        return node->transformOffset.translation.x;
    }
};

TEST(SineAutomation, DrivesItsBindingThroughTheParameterInTheSameFrame) {
    struct Case {
        SineType type;
        double time;
        float expected;
    } cases[] = {
        {SineType::Sin, 0.0, 5.0f},
        {SineType::Sin, M_PI / 2, 10.0f},
        {SineType::Sin, 3 * M_PI / 2, 0.0f},
        {SineType::Cos, 0.0, 10.0f},
        {SineType::Tan, M_PI / 4, 10.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(enumName(c.type)) + " at " + std::to_string(c.time));
        FakeClock clock(c.time);
        AutoRig rig;
        rig.add<SineAutomation>(vec2(0, 10)).sineType = c.type;
        // Automations run before the parameters, which run before the node
        // update: the node sees this frame's value.
        EXPECT_NEAR(rig.frame(), c.expected, 1e-4f);
        EXPECT_NEAR(rig.param->mergedValue.x, c.expected, 1e-4f);
    }
    FakeClock clock(M_PI / 2);
    AutoRig rig;
    auto& sine = rig.add<SineAutomation>(vec2(0, 10));
    sine.speed = 2.0f;  // sin(π) = 0
    EXPECT_NEAR(rig.frame(), 5.0f, 1e-4f);
    sine.enabled = false;
    EXPECT_EQ(rig.frame(), 0.0f);
}

TEST(Automation, RemapRangeExtrapolatesAndUnresolvedBindingsAreSkipped) {
    EXPECT_EQ(Automation::remapRange(0.5f, vec2(2, 4)), 3.0f);
    EXPECT_EQ(Automation::remapRange(1.5f, vec2(2, 4)), 5.0f);

    FakeClock clock;
    AutoRig rig;
    auto& sine = rig.add<SineAutomation>(vec2(0, 10));
    sine.bindings[0].paramName = "Nobody";
    sine.bindings[0].param = nullptr;
    sine.finalize(rig.puppet);  // no parameter of that name: stays unresolved
    AutomationBinding badAxis;
    badAxis.param = rig.param;
    badAxis.axis = 5;
    sine.bind(badAxis);
    EXPECT_EQ(rig.frame(), 0.0f);
    EXPECT_TRUE(std::isnan(sine.bindings[1].getAxisValue()));
    const std::string text = test::writeJson(sine);
    EXPECT_EQ(text, R"({"type":"sine","name":null,"bindings":[{"param":"Nobody","axis":0,"range":[0.0,10.0]},)"
                    R"({"param":"Breath","axis":5,"range":["nan","nan"]}],"speed":1.0,"sine_type":"Sin"})");
}

TEST(PhysicsAutomation, ChainStepsAndItsRefusals) {
    FakeClock clock;
    AutoRig rig;
    auto& chain = rig.add<PhysicsAutomation>(vec2(0, 10));
    ASSERT_EQ(chain.nodes.size(), 1u);
    EXPECT_EQ(chain.nodes[0].position, vec2(0, 1));
    clock.advance(0.5);
    EXPECT_EQ(rig.frame(), 0.0f);  // one binding: nothing

    AutomationBinding second = chain.bindings[0];
    second.range = vec2(4, 2);  // reversed: always its y
    chain.bind(second);
    ASSERT_EQ(chain.nodes.size(), 2u);

    // A node at rest falls by the gravity term alone (the old position is not added).
    chain.nodes[1].position = chain.nodes[1].oldPosition = vec2(3, 7);
    clock.advance(25.0);  // capped at 10 s
    chain.simulate(1, chain.bindings[1]);
    EXPECT_EQ(chain.nodes[1].position, vec2(0, 20.0f * 100.0f));
    EXPECT_EQ(chain.nodes[1].oldPosition, vec2(3, 7));

    rig.param->value = vec2(6, 0);
    for (int i = 0; i < 20; ++i) {
        clock.advance(1.0 / 60.0);
        rig.puppet.update();
        // Offsets stay in their ranges: node 0 in [0, 10], node 1 always 2.
        EXPECT_GE(chain.nodes[0].position.x, 0.0f);
        EXPECT_LE(chain.nodes[0].position.x, 10.0f);
        EXPECT_EQ(chain.nodes[1].position.x, 2.0f);
        EXPECT_GE(chain.nodes[1].position.y, chain.nodes[0].position.y);  // never above the node before
    }

    // Two nodes on one point stay where they are (apart from the pin).
    chain.nodes[0].position = chain.nodes[1].position = vec2(6, 0);
    chain.constrain();
    EXPECT_EQ(chain.nodes[1].position, vec2(6, 0));

    chain.bindings[0].param = nullptr;  // the first binding unresolved: nothing moves
    const VerletNode before = chain.nodes[1];
    clock.advance(0.1);
    rig.puppet.update();
    EXPECT_EQ(chain.nodes[1].position, before.position);
}

TEST(AutomationRecord, ReadWriteThroughThePuppetAndItsRefusals) {
    svInitNodes();
    svParameterSetFactory(svReadParameter);
    const std::string head = R"({"meta":{"name":"A","version":"1"},"nodes":{"uuid":1,"enabled":true,"zsort":0,"transform":{}},)"
                             R"("param":[{"uuid":5,"name":"Sway","is_vec2":false,"axis_points":[[0,1],[0]]}],"automation":[)";
    const std::string physics =
        R"({"type":"physics","name":"Tail","bindings":[{"param":"Sway","axis":0,"range":[-1,1]},)"
        R"({"param":"Sway","axis":0,"range":[-1,1]},{"param":"Gone","axis":1,"range":[0,"+inf"]}],)"
        R"("nodes":[{"distance":"+inf","position":[0,"inf"],"old_position":[0,1]}],"damping":0.1,"bounciness":0.5,"gravity":9})";
    const auto puppet = test::readPuppet(head + physics + "]}");
    ASSERT_EQ(puppet->automation.size(), 1u);
    auto* chain = dynamic_cast<PhysicsAutomation*>(puppet->automation[0].get());
    ASSERT_NE(chain, nullptr);
    ASSERT_EQ(chain->nodes.size(), 3u);  // padded to the bindings
    EXPECT_EQ(chain->nodes[2].position, vec2(0, 1));
    EXPECT_EQ(chain->bindings[0].param, puppet->parameters[0].get());
    EXPECT_EQ(chain->bindings[2].param, nullptr);
    EXPECT_EQ(chain->bounciness, 0.5f);
    const std::string text = test::writeJson(*chain);
    // Plain floats spell infinity "+inf", vector members "inf".
    EXPECT_NE(text.find(R"("nodes":[{"distance":"+inf","position":[0.0,"inf"],"old_position":[0.0,1.0]},)"
                        R"({"distance":1.0,"position":[0.0,1.0],"old_position":[0.0,1.0]},)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(R"({"param":"Gone","axis":1,"range":[0.0,"inf"]}])"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("damping":0.1,"bounciness":0.5,"gravity":9.0})"), std::string::npos) << text;

    // Extra nodes are dropped.
    const auto fewer = test::readPuppet(head + R"({"type":"physics","bindings":[{"param":"Sway"}],)"
                                               R"("nodes":[{"distance":2},{"distance":3},{"distance":4}]}]})");
    EXPECT_EQ(static_cast<PhysicsAutomation&>(*fewer->automation[0]).nodes.size(), 1u);

    // A sine type that is not a name fails the whole document.
    try {
        (void)test::readPuppet(head + R"({"type":"sine","name":"x","sine_type":0}]})");
        ADD_FAILURE() << "read";
    } catch (const JsonException& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Unable to deserialize string '' to SineType", 0), 0u) << e.what();
    }
    EXPECT_TRUE(svHasAutomationType("sine"));
    EXPECT_TRUE(svHasAutomationType("physics"));
    EXPECT_NE(dynamic_cast<SineAutomation*>(svInstantiateAutomation("sine", *puppet).get()), nullptr);
}

}  // namespace
}  // namespace sv
