// References inside a live puppet: taking a node or a parameter out of it
// leaves nothing pointing at what was taken. Every reference (a mask source,
// a binding's node, a driver's, an automation binding's or an animation
// lane's parameter, the driver map) is resolved again by its stored id or
// name; one that no longer resolves is skipped while the puppet runs and
// written back by its key. Run under the address sanitizer, a reference left
// behind shows as a heap-use-after-free in the frame or the write below.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "suvela2d/core/animation/animation.hpp"
#include "suvela2d/core/automation/automation.hpp"
#include "suvela2d/core/nodes/composite.hpp"
#include "suvela2d/core/nodes/drivers/simplephysics.hpp"
#include "suvela2d/core/nodes/mask.hpp"
#include "suvela2d/core/nodes/part.hpp"
#include "suvela2d/core/param/binding.hpp"
#include "suvela2d/core/param/parameter.hpp"
#include "suvela2d/core/puppet/puppet.hpp"
#include "suvela2d/fmt/fmt.hpp"
#include "suvela2d/fmt/serialize.hpp"
#include "tests/suvela2d/render/sv_gl_fixture.hpp"
#include "tests/suvela2d/svp/svp_fixture.hpp"

namespace sv {
namespace {

std::string part(int uuid, const std::string& name, const std::string& extra = "") {
    return R"({"uuid":)" + std::to_string(uuid) + R"(,"name":")" + name +
           R"(","type":"Part","enabled":true,"zsort":0,"transform":{},)"
           R"("mesh":{"verts":[-20,-20,20,-20,-20,20],"uvs":[0,0,1,0,0,1],"indices":[0,1,2]},)"
           R"("textures":[4294967295,4294967295,4294967295],"opacity":1,"mask_threshold":0.5)" +
           extra + "}";
}

std::string holder(int uuid, const std::string& child) {
    return R"({"uuid":)" + std::to_string(uuid) + R"(,"name":"Holder","type":"Node","enabled":true,"zsort":0,)"
           R"("transform":{},"children":[)" + child + "]}";
}

// Body (2) is masked by Shape (9), the composite Face (3, holding Eye 4) by
// Hole (8); parameter Nod (10) moves Pivot (5) and deforms Skin (6); the
// driver Swing (7) drives SwingOut (20); the automation Breath runs Breathe
// (21); the animation nod has a lane for Nodding (22). Shape, Hole, Pivot and
// Skin each sit alone below a holder node (19, 18, 15, 16).
std::string document() {
    auto mask = [](int uuid, const char* name) {
        return R"({"uuid":)" + std::to_string(uuid) + R"(,"name":")" + name +
               R"(","type":"Mask","enabled":true,"zsort":0,"transform":{},)"
               R"("mesh":{"verts":[0,0,20,0,0,20],"uvs":[0,0,1,0,0,1],"indices":[0,1,2]}})";
    };
    return R"({"meta":{"name":"Refs","version":"1.0"},)"
           R"("nodes":{"uuid":1,"name":"Root","type":"Node","enabled":true,"zsort":0,"transform":{},"children":[)" +
           part(2, "Body", R"(,"masks":[{"source":9,"mode":"Mask"}])") + "," +
           R"({"uuid":3,"name":"Face","type":"Composite","enabled":true,"zsort":0,"transform":{},)"
           R"("masks":[{"source":8,"mode":"DodgeMask"}],"children":[)" + part(4, "Eye") + "]}," +
           holder(19, mask(9, "Shape")) + "," + holder(18, mask(8, "Hole")) + "," +
           holder(15, R"({"uuid":5,"name":"Pivot","type":"Node","enabled":true,"zsort":0,"transform":{}})") + "," +
           holder(16, part(6, "Skin")) + "," +
           R"({"uuid":7,"name":"Swing","type":"SimplePhysics","enabled":true,"zsort":0,"transform":{},)"
           R"("param":20,"model_type":"Pendulum","map_mode":"XY","length":50}]},)"
           R"("param":[)"
           R"({"uuid":10,"name":"Nod","is_vec2":false,"axis_points":[[0,1],[0]],"bindings":[)"
           R"({"node":5,"param_name":"transform.t.x","values":[[0],[5]],"isSet":[[true],[true]],"interpolate_mode":"Linear"},)"
           R"({"node":6,"param_name":"deform","values":[[[[0,0],[0,0],[0,0]]],[[[1,0],[0,0],[0,0]]]],)"
           R"("isSet":[[true],[true]],"interpolate_mode":"Linear"}]},)"
           R"({"uuid":20,"name":"SwingOut","is_vec2":true,"axis_points":[[0,1],[0,1]]},)"
           R"({"uuid":21,"name":"Breathe","is_vec2":false,"axis_points":[[0,1],[0]]},)"
           R"({"uuid":22,"name":"Nodding","is_vec2":false,"axis_points":[[0,1],[0]]}],)"
           R"("automation":[{"type":"sine","name":"Breath","bindings":[{"param":"Breathe","axis":0,"range":[0,1]}],)"
           R"("speed":2,"sine_type":"Sin"}],)"
           R"("animations":{"nod":{"timestep":0.0166,"length":30,"lanes":[)"
           R"({"interpolation":"Linear","uuid":22,"target":0,"keyframes":[{"frame":0,"value":0,"tension":0.5}]}]}}})";
}

// An SVP container of the document and no textures.
std::vector<std::uint8_t> container(const std::string& json) {
    test::RawSVP raw;
    raw.json = json;
    return raw.bytes();
}

std::unique_ptr<Puppet> loadPuppet() { return svLoadSVPPuppet(container(document())); }

// One frame (update and draw between the scene calls), Body's one-time
// transform handed to its mask sources, and the document.
std::string frameAndWrite(Puppet& puppet) {
    svSetViewport(64, 64);
    svBeginScene();
    puppet.update();
    puppet.draw();
    svEndScene();
    if (auto* body = puppet.find<Part>(2)) {
        const svmath::mat4 m = svmath::mat4::identity();
        body->setOneTimeTransform(&m);
        body->setOneTimeTransform(nullptr);
    }
    return svToJson(&puppet);
}

// The ways a node leaves a puppet; the node is dropped at once.
struct Removal {
    const char* name;
    void (*take)(Node& node);
};
constexpr Removal kRemovals[] = {
    {"insertInto", [](Node& n) { (void)n.insertInto(nullptr, 0); }},
    {"reparent", [](Node& n) { (void)n.reparent(nullptr, 0); }},
    {"clearChildren", [](Node& n) { (void)n.parent()->clearChildren(); }},
    {"movedToAnotherPuppet",
     [](Node& n) {
         auto other = std::make_unique<Puppet>();
         (void)n.insertInto(other->root(), 0);
     }},
};

// One kind of reference: what is taken out of the puppet, how to tell the
// reference no longer resolves, and the text its record writes back.
struct Kind {
    const char* name;
    std::uint32_t node;       // a node to take out, or 0
    std::uint32_t parameter;  // a parameter to remove, or 0
    bool (*unresolved)(Puppet& puppet);
    const char* written;
};

Parameter& nod(Puppet& p) { return *p.findParameter(10); }

constexpr Kind kKinds[] = {
    {"PartMaskSource", 9, 0,
     [](Puppet& p) {
         const Part& body = *p.find<Part>(2);
         return body.masks.bindings.size() == 1 && !body.masks.bindings[0].maskSrc && body.getMaskIdx(9) == -1;
     },
     R"("masks":[{"source":9,"mode":"Mask"}])"},
    {"CompositeMaskSource", 8, 0,
     [](Puppet& p) {
         const Composite& face = *p.find<Composite>(3);
         return face.masks.bindings.size() == 1 && !face.masks.bindings[0].maskSrc && face.getMaskIdx(8) == -1;
     },
     R"("masks":[{"source":8,"mode":"DodgeMask"}])"},
    {"ValueBindingNode", 5, 0,
     [](Puppet& p) { return nod(p).bindings.size() == 2 && !nod(p).bindings[0]->getNode() && nod(p).bindings[1]->getNode(); },
     R"("node":5,"param_name":"transform.t.x")"},
    {"DeformationBindingNode", 6, 0,
     [](Puppet& p) { return nod(p).bindings.size() == 2 && nod(p).bindings[0]->getNode() && !nod(p).bindings[1]->getNode(); },
     R"("node":6,"param_name":"deform")"},
    {"DriverParameter", 0, 20,
     [](Puppet& p) {
         return !p.find<SimplePhysics>(7)->param() && p.getParameterDrivers().empty() && p.getDrivers().size() == 1;
     },
     R"("param":20)"},
    {"AutomationParameter", 0, 21, [](Puppet& p) { return !p.automation.at(0)->bindings.at(0).param; },
     R"("param":"Breathe")"},
    {"AnimationLaneParameter", 0, 22, [](Puppet& p) { return !p.getAnimations().at("nod").lanes.at(0).paramRef->param; },
     R"("uuid":22,"target":0)"},
};

struct Case {
    const Kind* kind;
    const Removal* removal;  // for a node
};

std::vector<Case> cases() {
    std::vector<Case> out;
    for (const Kind& k : kKinds) {
        if (k.parameter) out.push_back({&k, nullptr});
        if (k.node)
            for (const Removal& r : kRemovals) out.push_back({&k, &r});
    }
    return out;
}

class References : public test::GLTest, public ::testing::WithParamInterface<Case> {};

TEST_P(References, WhatLeavesThePuppetIsNoLongerUsedAndIsWrittenBackByItsKey) {
    const Case c = GetParam();
    const auto puppet = loadPuppet();
    nod(*puppet).value = svmath::vec2(1, 0);
    puppet->resetDrivers();
    ASSERT_FALSE(c.kind->unresolved(*puppet));
    if (c.removal) {
        Node* node = puppet->findNode(c.kind->node);
        ASSERT_NE(node, nullptr);
        c.removal->take(*node);
        ASSERT_EQ(puppet->findNode(c.kind->node), nullptr);
    } else {
        // The puppet held the parameter's only owner.
        puppet->removeParameter(puppet->findParameter(c.kind->parameter));
        ASSERT_EQ(puppet->findParameter(c.kind->parameter), nullptr);
    }
    std::string text;
    for (int frame = 0; frame < 3; ++frame) text = frameAndWrite(*puppet);
    EXPECT_TRUE(c.kind->unresolved(*puppet));
    EXPECT_NE(text.find(c.kind->written), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(EveryKind, References, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name = info.param.kind->name;
                             if (info.param.removal) name += std::string("_") + info.param.removal->name;
                             return name;
                         });

class ReferencesKept : public test::GLTest {};

TEST_F(ReferencesKept, ANodePutBackIsFoundAgainByItsId) {
    const auto puppet = loadPuppet();
    Node* shape = puppet->findNode(9);
    Node* pivot = puppet->findNode(5);
    auto* body = puppet->find<Part>(2);
    std::unique_ptr<Node> heldShape = shape->insertInto(nullptr, 0);
    std::unique_ptr<Node> heldPivot = pivot->insertInto(nullptr, 0);
    // Out of the puppet: nothing of it is used, although it still exists.
    EXPECT_EQ(body->masks.bindings[0].maskSrc, nullptr);
    EXPECT_EQ(nod(*puppet).bindings[0]->getNode(), nullptr);
    nod(*puppet).value = svmath::vec2(1, 0);
    (void)frameAndWrite(*puppet);
    EXPECT_EQ(pivot->transformOffset.translation.x, 0.0f) << "a node outside the puppet is not moved by it";

    puppet->root()->addChild(std::move(heldShape));
    puppet->findNode(15)->addChild(std::move(heldPivot));
    EXPECT_EQ(body->masks.bindings[0].maskSrc, shape);
    EXPECT_EQ(nod(*puppet).bindings[0]->getNode(), pivot);
    (void)frameAndWrite(*puppet);
    EXPECT_EQ(pivot->transformOffset.translation.x, 5.0f);
}

TEST_F(ReferencesKept, ADeformationDoesNotFollowItsIdToADrawableOfAnotherShape) {
    const auto puppet = loadPuppet();
    (void)puppet->findNode(6)->insertInto(nullptr, 0);
    // Another drawable with Skin's id, of four vertices instead of three.
    MeshData quad;
    for (const svmath::vec2 v : {svmath::vec2(0, 0), svmath::vec2(8, 0), svmath::vec2(0, 8), svmath::vec2(8, 8)})
        quad.add(v, v / 8.0f);
    quad.indices = {0, 1, 2, 2, 1, 3};
    puppet->root()->addChild(std::make_unique<Part>(quad, std::span<const std::shared_ptr<Texture>>(), 6));
    EXPECT_EQ(nod(*puppet).bindings[1]->getNode(), nullptr);
    nod(*puppet).value = svmath::vec2(1, 0);
    EXPECT_NO_THROW((void)frameAndWrite(*puppet));
}

TEST_F(ReferencesKept, WhatIsTakenOutKeepsNoPointerIntoThePuppet) {
    auto puppet = loadPuppet();
    auto* face = puppet->find<Composite>(3);
    auto* body = puppet->find<Part>(2);
    Node* hole = puppet->findNode(8);
    // Face goes out together with its mask source: the binding stays resolved.
    (void)face->insertInto(puppet->findNode(18), 0);
    std::unique_ptr<Node> faceGroup = puppet->findNode(18)->insertInto(nullptr, 0);
    EXPECT_EQ(face->masks.bindings[0].maskSrc, hole);
    // Body and the driver go out alone: what they referred to stays behind.
    std::unique_ptr<Node> heldBody = body->insertInto(nullptr, 0);
    std::unique_ptr<Node> heldSwing = puppet->findNode(7)->insertInto(nullptr, 0);
    auto* swing = static_cast<SimplePhysics*>(heldSwing.get());
    EXPECT_EQ(body->masks.bindings[0].maskSrc, nullptr);
    EXPECT_EQ(swing->param(), nullptr);

    puppet.reset();  // with everything still in it
    // Used on their own, they read nothing of the puppet.
    svSetViewport(64, 64);
    svBeginScene();
    body->drawOne();
    face->drawOne();
    svEndScene();
    const svmath::mat4 m = svmath::mat4::identity();
    body->setOneTimeTransform(&m);
    body->setOneTimeTransform(nullptr);
    EXPECT_EQ(body->getMaskIdx(9), -1);
    swing->reset();
    swing->updateDriver();
}

TEST_F(ReferencesKept, AParameterStillHeldStaysLinkedUnderItsNewName) {
    const auto puppet = loadPuppet();
    Parameter* breathe = puppet->findParameter(21);
    breathe->name = "Sigh";
    puppet->removeParameter(puppet->findParameter(22));
    EXPECT_EQ(puppet->automation[0]->bindings[0].param, breathe);
    EXPECT_NE(svToJson(puppet.get()).find(R"("param":"Sigh")"), std::string::npos);
}

}  // namespace
}  // namespace sv
