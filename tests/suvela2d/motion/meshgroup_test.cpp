// Mesh groups: a parameter deforms the group, the group moves what lies below
// it (non-dynamic and dynamic), baking into the children's bindings, the
// record, and the meshes a group refuses.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "suvela2d/core/nodes/meshgroup.hpp"
#include "suvela2d/core/nodes/registry.hpp"
#include "suvela2d/core/param/binding.hpp"
#include "suvela2d/core/param/parameter.hpp"
#include "suvela2d/core/puppet/puppet.hpp"
#include "tests/suvela2d/motion/motion_support.hpp"
#include "tests/suvela2d/render/sv_gl_fixture.hpp"

namespace sv {
namespace {

using svmath::vec2;
using svmath::vec2u;
using svmath::vec3;

class Mesh : public Drawable {
public:
    using Drawable::Drawable;
    void renderMask(bool) override {}
};

MeshData meshOf(std::vector<vec2> points, std::vector<std::uint16_t> indices = {}) {
    MeshData m;
    for (const vec2& p : points) m.add(p, vec2(0, 0));
    m.indices = std::move(indices);
    return m;
}

// The group's one triangle: p1 (0, 0), p2 (100, 0), p3 (0, 100).
MeshData lattice() { return meshOf({{0, 0}, {100, 0}, {0, 100}}, {0, 1, 2}); }

void place(Node& n, float x, float y) {
    n.nodeTransform.translation = vec3(x, y, 0);
    n.transformChanged();
}

// A puppet: a mesh group at (50, 20) with a drawable child shifted by (10, 0)
// inside it and a plain node child; a parameter whose keypoint 1 moves the
// group's corner p2 by (10, 0).
struct GroupRig {
    Puppet puppet;
    MeshGroup* group;
    Mesh* child;
    Node* pin;
    Parameter* param;
    DeformationParameterBinding* deform;

    explicit GroupRig(MeshData mesh = lattice()) {
        group = puppet.root()->addChild(svMakeNode<MeshGroup>(std::move(mesh)));
        group->name = "Lattice";
        place(*group, 50, 20);
        // Child space is group space shifted by (10, 0): s = 0.25, t = 0.25 at
        // (15, 25); s = 0.5, t = 0.1 at (40, 10); (90, 0) lies on the right
        // edge of the bounds; (70, 70) is in the bounds but in no triangle.
        child = group->addChild(svMakeNode<Mesh>(meshOf({{15, 25}, {40, 10}, {90, 0}, {70, 70}}, {0, 1, 2})));
        place(*child, 10, 0);
        pin = svMakeChild<Node>(*group);
        place(*pin, 25, 25);
        auto p = std::make_shared<Parameter>("Stretch", false);
        puppet.parameters.push_back(p);
        param = p.get();
        deform = static_cast<DeformationParameterBinding*>(p->addBinding(p->createBinding(group, "deform", false)));
        const std::size_t n = group->data.vertices.size();
        std::vector<vec2> moved(n, vec2(0, 0));
        if (n > 1) moved[1] = vec2(10, 0);
        deform->update(vec2u(0, 0), std::vector<vec2>(n, vec2(0, 0)));
        deform->update(vec2u(1, 0), moved);
        param->value = vec2(1, 0);
    }
    void frame() { puppet.update(); }
};

class MeshGroupTest : public test::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        svSetUpdateBounds(false);
    }
};

void expectNear(vec2 a, vec2 b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
}

TEST_F(MeshGroupTest, AParameterMovesAChildVertexByItsBarycentricWeight) {
    for (const bool dynamic : {false, true}) {
        SCOPED_TRACE(dynamic ? "dynamic" : "non-dynamic");
        GroupRig rig;
        rig.group->switchMode(dynamic);
        rig.frame();
        ASSERT_TRUE(rig.group->precalculated);
        expectNear(rig.group->deformation[1], vec2(10, 0));
        // In dynamic mode the deformation also carries the child from its own
        // space into the group's (the child sits at (10, 0) in the group).
        const vec2 shift = dynamic ? vec2(10, 0) : vec2(0, 0);
        // Only p2 moved: a vertex at p1 + s·a + t·b moves by (10·s, 0).
        expectNear(rig.child->deformation[0], shift + vec2(2.5f, 0));
        expectNear(rig.child->deformation[1], shift + vec2(5.0f, 0));
        expectNear(rig.child->deformation[2], shift);  // on the right edge of the bounds: outside the grid
        expectNear(rig.child->deformation[3], shift);  // in no triangle
        if (dynamic) {
            // Drawn with the group's matrix, its vertices given in group space.
            ASSERT_TRUE(rig.child->matrixOverride.has_value());
            EXPECT_EQ(*rig.child->matrixOverride, rig.group->worldTransform().matrix());
            EXPECT_EQ(rig.child->postProcessHook != nullptr, true);
        } else {
            EXPECT_FALSE(rig.child->matrixOverride.has_value());
            // A plain node follows through its offset translation.
            expectNear(vec2(rig.pin->transformOffset.translation.x, rig.pin->transformOffset.translation.y),
                       vec2(2.5f, 0));
        }
        // The next frame starts over: the displacement does not pile up.
        rig.frame();
        expectNear(rig.child->deformation[0], shift + vec2(2.5f, 0));
    }
}

TEST_F(MeshGroupTest, UndeformedOrWithoutIndicesNothingMoves) {
    GroupRig rig;
    rig.param->value = vec2(0, 0);
    rig.frame();
    for (const vec2& d : rig.child->deformation) expectNear(d, vec2(0, 0));

    GroupRig bare(meshOf({{0, 0}, {100, 0}, {0, 100}}));
    bare.frame();
    EXPECT_FALSE(bare.child->preProcessHook);
    EXPECT_FALSE(bare.pin->preProcessHook);
    for (const vec2& d : bare.child->deformation) EXPECT_EQ(d, vec2(0, 0));
}

TEST_F(MeshGroupTest, ALaterTriangleOwnsTheSharedEdge) {
    MeshGroup g(meshOf({{0, 0}, {10, 0}, {0, 10}, {10, 10}}, {0, 1, 2, 1, 3, 2}));
    g.precalculate();
    ASSERT_EQ(g.triangles.size(), 2u);
    const std::size_t w = 11;
    EXPECT_EQ(g.bitMask[5 * w + 5], 2);  // (5, 5) is on the diagonal both share
    EXPECT_EQ(g.bitMask[1 * w + 1], 1);
    EXPECT_EQ(g.bitMask[9 * w + 9], 2);
}

TEST_F(MeshGroupTest, WithoutTranslateChildrenOnlyDrawablesFollow) {
    GroupRig rig;
    rig.group->setTranslateChildren(false);
    rig.frame();
    EXPECT_FALSE(rig.pin->preProcessHook);
    EXPECT_EQ(rig.pin->transformOffset.translation.x, 0.0f);
    expectNear(rig.child->deformation[0], vec2(2.5f, 0));
}

TEST_F(MeshGroupTest, BakingMovesTheDeformationIntoTheChildrensBindings) {
    GroupRig rig;
    rig.frame();
    rig.pin->transformOffset.translation = vec3(7, 0, 0);  // an offset the node already has
    rig.group->applyDeformToChildren(rig.puppet.parameters);

    EXPECT_EQ(rig.param->getBinding(rig.group, "deform"), nullptr);
    EXPECT_TRUE(rig.group->data.vertices.empty());
    EXPECT_TRUE(rig.group->data.indices.empty());
    EXPECT_FALSE(rig.group->translateChildren);
    auto* childDeform = dynamic_cast<DeformationParameterBinding*>(rig.param->getBinding(rig.child, "deform"));
    ASSERT_NE(childDeform, nullptr);
    EXPECT_TRUE(childDeform->isSet(vec2u(1, 0)));
    expectNear(childDeform->getValue(vec2u(1, 0)).vertexDeltas[0], vec2(2.5f, 0));
    expectNear(childDeform->getValue(vec2u(0, 0)).vertexDeltas[0], vec2(0, 0));
    auto* tx = dynamic_cast<ValueParameterBinding*>(rig.param->getBinding(rig.pin, "transform.t.x"));
    ASSERT_NE(tx, nullptr);
    EXPECT_NEAR(tx->getValue(vec2u(1, 0)), 2.5f, 1e-4f);  // the displacement only, not the 7 it had
    EXPECT_NEAR(tx->getValue(vec2u(0, 0)), 0.0f, 1e-4f);

    // The bake now does the group's work.
    rig.frame();
    expectNear(rig.child->deformation[1], vec2(5.0f, 0));

    GroupRig dynamic;
    dynamic.group->switchMode(true);
    dynamic.group->applyDeformToChildren(dynamic.puppet.parameters);
    EXPECT_NE(dynamic.param->getBinding(dynamic.group, "deform"), nullptr);
    EXPECT_EQ(dynamic.group->data.vertices.size(), 3u);
}

// A mesh group (one triangle (0, 0), (100, 0), (0, 100) at (50, 20)) with a
// drawable child and a plain node child, deformed by a 1D parameter of
// `keypoints` evenly spaced points: at keypoint i the corner (100, 0) moves by
// (10 i, 3 i²), so no two cells move alike.
struct BakeRig {
    Puppet puppet;
    MeshGroup* group;
    Mesh* child;
    Node* pin;
    Parameter* param;

    explicit BakeRig(std::uint32_t keypoints) {
        group = puppet.root()->addChild(svMakeNode<MeshGroup>(meshOf({{0, 0}, {100, 0}, {0, 100}}, {0, 1, 2})));
        place(*group, 50, 20);
        child = group->addChild(svMakeNode<Mesh>(meshOf({{15, 25}, {40, 10}, {5, 60}}, {0, 1, 2})));
        place(*child, 10, 0);
        pin = svMakeChild<Node>(*group);
        place(*pin, 25, 25);
        auto p = std::make_shared<Parameter>("Stretch", false);
        p->axisPoints[0].clear();
        for (std::uint32_t i = 0; i < keypoints; ++i) p->axisPoints[0].push_back(float(i) / float(keypoints - 1));
        puppet.parameters.push_back(p);
        param = p.get();
        auto* deform = static_cast<DeformationParameterBinding*>(p->addBinding(p->createBinding(group, "deform", false)));
        for (std::uint32_t i = 0; i < keypoints; ++i) {
            std::vector<vec2> moved(3, vec2(0, 0));
            moved[1] = vec2(10.0f * float(i), 3.0f * float(i * i));
            deform->update(vec2u(i, 0), moved);
        }
    }

    // Where the children are at keypoint i: the drawable's deformation and the
    // plain node's offset translation after one frame there.
    struct Pose {
        std::vector<vec2> deformation;
        vec2 offset;
    };
    Pose at(std::uint32_t i) {
        param->value = vec2(param->axisPoints[0][i], 0);
        puppet.update();
        return {child->deformation, vec2(pin->transformOffset.translation.x, pin->transformOffset.translation.y)};
    }
};

TEST_F(MeshGroupTest, BakingKeepsTheChildrenWhereTheGroupPutThemAtEveryKeypoint) {
    for (const std::uint32_t keypoints : {2u, 3u, 4u}) {
        SCOPED_TRACE(std::to_string(keypoints) + " keypoints");
        BakeRig rig(keypoints);
        std::vector<BakeRig::Pose> before;
        for (std::uint32_t i = 0; i < keypoints; ++i) before.push_back(rig.at(i));
        // The group moves its children further at every keypoint.
        EXPECT_GT(before.back().offset.x, before[1].offset.x * 0.99f);
        EXPECT_GT(before[1].offset.x, 0.0f);

        rig.group->applyDeformToChildren(rig.puppet.parameters);
        ASSERT_TRUE(rig.group->data.vertices.empty());
        for (std::uint32_t i = 0; i < keypoints; ++i) {
            SCOPED_TRACE("keypoint " + std::to_string(i));
            const BakeRig::Pose after = rig.at(i);
            ASSERT_EQ(after.deformation.size(), before[i].deformation.size());
            for (std::size_t v = 0; v < after.deformation.size(); ++v) {
                EXPECT_NEAR(after.deformation[v].x, before[i].deformation[v].x, 1e-3f) << "vertex " << v;
                EXPECT_NEAR(after.deformation[v].y, before[i].deformation[v].y, 1e-3f) << "vertex " << v;
            }
            EXPECT_NEAR(after.offset.x, before[i].offset.x, 1e-3f) << "transform.t.x";
            EXPECT_NEAR(after.offset.y, before[i].offset.y, 1e-3f) << "transform.t.y";
        }
    }
}

TEST_F(MeshGroupTest, BakingSkipsParametersWithoutACellAndMismatchedDeformations) {
    GroupRig single;
    single.param->axisPoints[0] = {0.0f};  // no cell on x
    single.group->applyDeformToChildren(single.puppet.parameters);
    EXPECT_EQ(single.param->getBinding(single.child, "deform"), nullptr);
    EXPECT_EQ(single.param->getBinding(single.group, "deform"), nullptr);

    GroupRig wrong;
    wrong.deform->update(vec2u(1, 0), {vec2(1, 1)});  // one offset for three vertices
    wrong.group->applyDeformToChildren(wrong.puppet.parameters);
    auto* childDeform = dynamic_cast<DeformationParameterBinding*>(wrong.param->getBinding(wrong.child, "deform"));
    ASSERT_NE(childDeform, nullptr);
    EXPECT_FALSE(childDeform->isSet(vec2u(1, 0)));
    wrong.frame();  // and the frame after runs
}

TEST_F(MeshGroupTest, RebufferClearsTheCacheInBothModes) {
    for (const bool dynamic : {false, true}) {
        GroupRig rig;
        rig.group->switchMode(dynamic);
        rig.frame();
        ASSERT_TRUE(rig.group->precalculated);
        rig.group->rebuffer(meshOf({{0, 0}, {10, 0}, {0, 10}}, {}));
        EXPECT_FALSE(rig.group->precalculated);
        EXPECT_TRUE(rig.group->triangles.empty());
        EXPECT_TRUE(rig.group->bitMask.empty());
    }
}

TEST_F(MeshGroupTest, RefusedMeshesWarnAndMoveNothing) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        MeshData mesh;
        std::vector<std::uint16_t> indices;  // written over the mesh's after construction
        const char* warning;
    } cases[] = {
        {"non-finite", meshOf({{0, 0}, {inf, 0}, {0, 100}}, {0, 1, 2}), {}, "its bounds are not finite"},
        {"huge", meshOf({{0, 0}, {100000, 0}, {0, 100000}}, {0, 1, 2}), {}, "points is too large"},
        {"bad index", lattice(), {0, 1, 7}, "index 7 is beyond its 3 vertices"},
        {"overlap", meshOf({{0, 0}, {8000, 0}, {0, 8000}}, std::vector<std::uint16_t>(30, 0)), {},
         "overlap too much"},
    };
    for (std::uint16_t i = 0; i < 30; ++i) cases[3].mesh.indices[i] = static_cast<std::uint16_t>(i % 3);
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        GroupRig rig(c.mesh);
        if (!c.indices.empty()) rig.group->data.indices = c.indices;
        testing::internal::CaptureStderr();
        rig.frame();
        rig.frame();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("mesh group 'Lattice': "), std::string::npos) << err;
        EXPECT_NE(err.find(c.warning), std::string::npos) << err;
        EXPECT_EQ(err.find("mesh group", err.find("mesh group") + 1), std::string::npos) << "warned once: " << err;
        EXPECT_TRUE(rig.group->triangles.empty());
        for (const vec2& d : rig.child->deformation) EXPECT_EQ(d, vec2(0, 0));
    }
}

TEST_F(MeshGroupTest, TrianglesBeyondTheSixteenBitNumbersAreIgnored) {
    std::vector<std::uint16_t> indices;
    for (int i = 0; i < 65536; ++i) indices.insert(indices.end(), {0, 1, 2});
    MeshGroup g(meshOf({{0, 0}, {2, 0}, {0, 2}}, indices));
    g.name = "Many";
    testing::internal::CaptureStderr();
    g.precalculate();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("mesh group 'Many': 65536 triangles; those beyond 65535 are ignored"), std::string::npos) << err;
    EXPECT_EQ(g.triangles.size(), 65535u);
    EXPECT_EQ(g.bitMask[0], 65535);
}

TEST_F(MeshGroupTest, RecordKeysAndTheMissingTranslateChildren) {
    svInitNodes();
    ASSERT_TRUE(svHasNodeType("MeshGroup"));
    MeshGroup g(lattice());
    g.dynamic = true;
    const std::string text = test::writeJson(g);
    EXPECT_NE(text.find(R"("indices":[0,1,2],"origin":[0.0,0.0]},"dynamic_deformation":true,"translate_children":true})"),
              std::string::npos)
        << text;
    struct Case {
        const char* keys;
        bool dynamic, translate;
    } cases[] = {{"", false, false},
                 {R"(,"dynamic_deformation":true,"translate_children":true)", true, true},
                 {R"(,"dynamic_deformation":3,"translate_children":"yes")", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        const std::string doc = std::string(R"({"uuid":4,"name":"G","type":"MeshGroup","enabled":true,"zsort":0,)"
                                            R"("transform":{},"mesh":{"verts":[0,0,100,0,0,100],"indices":[0,1,2]})") +
                                c.keys + "}";
        const JsonDocument d = JsonDocument::parse(doc);
        auto node = svInstantiateNode("MeshGroup");
        EXPECT_FALSE(node->deserializeFromJson(d.root()));
        auto& read = static_cast<MeshGroup&>(*node);
        EXPECT_EQ(read.dynamic, c.dynamic);
        EXPECT_EQ(read.translateChildren, c.translate);
        EXPECT_EQ(read.data.indices.size(), 3u);
    }
}

TEST_F(MeshGroupTest, AChildThatOutlivesItsGroupKeepsWorking) {
    std::unique_ptr<Node> kept;
    {
        GroupRig rig;
        rig.frame();
        kept = rig.child->insertInto(nullptr, 0);  // out of the tree, filters still on
    }
    auto* mesh = static_cast<Mesh*>(kept.get());
    mesh->beginUpdate();
    mesh->update();
    for (const vec2& d : mesh->deformation) EXPECT_EQ(d, vec2(0, 0));
}

}  // namespace
}  // namespace sv
