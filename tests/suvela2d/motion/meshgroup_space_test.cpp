// What a mesh group does to what lies below it when the child is in another
// space than the group: scaled or turned children, the child's own
// deformation in either mode, composites that pass the group through or are
// moved as a whole, and a nested group's children.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "suvela2d/core/nodes/composite.hpp"
#include "suvela2d/core/nodes/mask.hpp"
#include "suvela2d/core/nodes/meshgroup.hpp"
#include "suvela2d/core/param/binding.hpp"
#include "suvela2d/core/param/parameter.hpp"
#include "suvela2d/core/puppet/puppet.hpp"
#include "tests/suvela2d/render/sv_gl_fixture.hpp"

namespace sv {
namespace {

using svmath::vec2;
using svmath::vec2u;
using svmath::vec3;

MeshData meshOf(std::vector<vec2> points, std::vector<std::uint16_t> indices = {}) {
    MeshData m;
    for (const vec2& p : points) m.add(p, vec2(0, 0));
    m.indices = std::move(indices);
    return m;
}

void place(Node& n, vec2 at, vec2 scale = vec2(1, 1), float turn = 0) {
    n.nodeTransform.translation = vec3(at.x, at.y, 0);
    n.nodeTransform.scale = scale;
    n.nodeTransform.rotation = vec3(0, 0, turn);
    n.nodeTransform.update();
    n.transformChanged();
}

// A parameter at keypoint 1 whose deformation binding on `d` pushes `moved`.
void deformBy(Puppet& puppet, Drawable& d, std::vector<vec2> moved) {
    auto p = std::make_shared<Parameter>("Deform " + std::to_string(puppet.parameters.size()), false);
    auto* b = static_cast<DeformationParameterBinding*>(p->addBinding(p->createBinding(&d, "deform", false)));
    b->update(vec2u(0, 0), std::vector<vec2>(moved.size(), vec2(0, 0)));
    b->update(vec2u(1, 0), std::move(moved));
    p->value = vec2(1, 0);
    puppet.parameters.push_back(p);
}

// A mesh group at (50, 20) whose one triangle p1 (0, 0), p2 (100, 0),
// p3 (0, 100) has its corner p2 moved by (10, 0): a point of group space at
// p1 + s·(p2 - p1) + t·(p3 - p1) moves by (10·s, 0).
struct Lattice {
    Puppet puppet;
    MeshGroup* group;
    explicit Lattice(bool dynamic = false) {
        group = puppet.root()->addChild(svMakeNode<MeshGroup>(meshOf({{0, 0}, {100, 0}, {0, 100}}, {0, 1, 2})));
        place(*group, vec2(50, 20));
        group->switchMode(dynamic);
        deformBy(puppet, *group, {vec2(0, 0), vec2(10, 0), vec2(0, 0)});
    }
    void frame() { puppet.update(); }
};

class MeshGroupSpaceTest : public test::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        svSetUpdateBounds(false);
    }
};

void expectNear(vec2 got, vec2 want) {
    EXPECT_NEAR(got.x, want.x, 1e-3f) << "(" << got.x << ", " << got.y << ")";
    EXPECT_NEAR(got.y, want.y, 1e-3f) << "(" << got.x << ", " << got.y << ")";
}

TEST_F(MeshGroupSpaceTest, AChildInAnotherSpaceGetsTheDisplacementInItsOwnUnits) {
    constexpr float quarter = std::numbers::pi_v<float> / 2;
    struct Case {
        const char* what;
        vec2 scale;
        float turn;
        vec2 vertex;    // in the child's space; each lies at group point (25, 25)
        vec2 expected;  // its deformation: (2.5, 0) of group space in child units
    } cases[] = {
        {"same scale", {1, 1}, 0, {15, 25}, {2.5f, 0}},
        {"twice the size: half", {2, 2}, 0, {7.5f, 12.5f}, {1.25f, 0}},
        {"half the size: twice", {0.5f, 0.5f}, 0, {30, 50}, {5, 0}},
        {"twice as wide only", {2, 1}, 0, {7.5f, 25}, {1.25f, 0}},
        {"a quarter turn: turned back", {1, 1}, quarter, {25, -15}, {0, -2.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lattice l;
        auto* child = svMakeChild<Mask>(*l.group, meshOf({c.vertex, vec2(0, 0)}));
        place(*child, vec2(10, 0), c.scale, c.turn);
        l.frame();
        expectNear(child->deformation[0], c.expected);
        // The carried-back displacement lands where the group moved the point.
        const svmath::vec4 world = child->worldTransform().matrix() *
                                   svmath::vec4(c.vertex.x + child->deformation[0].x,
                                                c.vertex.y + child->deformation[0].y, 0, 1);
        expectNear(vec2(world.x, world.y), vec2(50 + 25 + 2.5f, 20 + 25));
    }
}

TEST_F(MeshGroupSpaceTest, DynamicModeMapsTheDeformedChildTheOtherModeTheUndeformedOne) {
    // A child at (10, 0) in the group whose vertex (15, 25) (group point
    // (25, 25), s = 0.25) its own binding moves by (20, 0) (to s = 0.45).
    struct Case {
        bool dynamic;
        vec2 expected;
    } cases[] = {
        // Looked up where the mesh rests: its own (20, 0) plus the group's 2.5.
        {false, {22.5f, 0}},
        // Looked up where its own deformation put it, and given in group space
        // (the child drawn with the group's matrix): 10 + 20 + 4.5.
        {true, {34.5f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dynamic ? "dynamic" : "non-dynamic");
        Lattice l(c.dynamic);
        auto* child = svMakeChild<Mask>(*l.group, meshOf({{15, 25}, {0, 0}}));
        place(*child, vec2(10, 0));
        deformBy(l.puppet, *child, {vec2(20, 0), vec2(0, 0)});
        l.frame();
        expectNear(child->deformation[0], c.expected);
        EXPECT_EQ(child->matrixOverride.has_value(), c.dynamic);
    }
}

TEST_F(MeshGroupSpaceTest, APropagatingCompositeIsDeformedThroughWhileAnotherMovesAsAWhole) {
    for (const bool propagate : {true, false}) {
        SCOPED_TRACE(propagate ? "propagates" : "does not propagate");
        Lattice l;
        auto* comp = svMakeChild<Composite>(*l.group);
        comp->propagateMeshGroup = propagate;
        place(*comp, vec2(20, 20));  // group point (20, 20): s = 0.2
        auto* inside = svMakeChild<Mask>(*comp, meshOf({{5, 5}, {0, 0}}));  // group point (25, 25)
        l.frame();
        const vec3 moved = comp->transformOffset.translation;
        if (propagate) {
            // The composite stays; the drawable inside is deformed as the
            // group's own child would be.
            expectNear(vec2(moved.x, moved.y), vec2(0, 0));
            expectNear(inside->deformation[0], vec2(2.5f, 0));
            expectNear(inside->deformation[1], vec2(2.0f, 0));
        } else {
            // The composite moves with the group at its own position; what is
            // inside rides along undeformed.
            expectNear(vec2(moved.x, moved.y), vec2(2.0f, 0));
            EXPECT_FALSE(inside->preProcessHook);
            expectNear(inside->deformation[0], vec2(0, 0));
        }
    }
}

TEST_F(MeshGroupSpaceTest, ANestedGroupKeepsItsChildrenFromTheOuterGroup) {
    Lattice l;
    // The nested group has vertices but no triangles: it deforms nothing
    // below it, and the outer group's filters stop at it.
    auto* nested = l.group->addChild(svMakeNode<MeshGroup>(meshOf({{25, 25}, {0, 0}})));
    auto* below = svMakeChild<Mask>(*nested, meshOf({{25, 25}, {50, 0}}));
    l.frame();
    expectNear(nested->deformation[0], vec2(2.5f, 0));  // the nested group itself is deformed
    EXPECT_TRUE(nested->preProcessHook);
    EXPECT_FALSE(below->preProcessHook);
    EXPECT_FALSE(below->postProcessHook);
    expectNear(below->deformation[0], vec2(0, 0));
    expectNear(below->deformation[1], vec2(0, 0));
}

}  // namespace
}  // namespace sv
