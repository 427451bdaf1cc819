// Drawables: the frame protocol with its deformation stack, the buffers,
// the mesh checks, bounds and the record; the Mask node and the stencil
// protocol.
#include <cmath>
#include <string>
#include <vector>

#include "suvela2d/core/nodes/drawable.hpp"
#include "suvela2d/core/nodes/mask.hpp"
#include "suvela2d/core/nodes/registry.hpp"
#include "suvela2d/core/puppet/puppet.hpp"
#include "tests/suvela2d/render/sv_gl_fixture.hpp"

namespace {

using sv::test::GLTest;
using sv::test::messageOf;
using sv::test::Rgba;
using svmath::vec2;

// A drawable that counts its deformation uploads.
class CountingDrawable : public sv::Drawable {
public:
    using Drawable::Drawable;
    void renderMask(bool) override {}
    // Counts before calling the base, so an upload that throws is counted too.
    void updateDeform() override {
        ++uploads;
        Drawable::updateDeform();
    }
    int uploads = 0;
};

// One triangle whose vertices keep the order a, b, c. The deformations in these tests rely on it,
// as they give one offset per vertex in that order.
sv::MeshData triangleMesh(vec2 a, vec2 b, vec2 c) {
    sv::MeshData m;
    m.add(a, vec2(0, 0));
    m.add(b, vec2(1, 0));
    m.add(c, vec2(0, 1));
    m.indices = {0, 1, 2};
    return m;
}

// Reads back what reached the GPU, not the copy in d.deformation, which supplies only the element
// count. GL_ARRAY_BUFFER stays bound to the deformation buffer afterwards.
std::vector<vec2> deformBufferContents(const sv::Drawable& d) {
    std::vector<vec2> out(d.deformation.size(), vec2(0, 0));
    glBindBuffer(GL_ARRAY_BUFFER, d.deformBuffer);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(out.size() * sizeof(vec2)), out.data());
    return out;
}

sv::Deformation deformationOf(std::vector<vec2> deltas) { return sv::Deformation(std::move(deltas)); }

TEST_F(GLTest, PushedDeformationsAddUpAndReachTheBuffer) {
    CountingDrawable d(triangleMesh(vec2(0, 0), vec2(10, 0), vec2(0, 10)));
    EXPECT_EQ(d.deformation, std::vector<vec2>(3, vec2(0, 0)));
    d.beginUpdate();
    d.deformationStack.push(deformationOf({vec2(1, 0), vec2(0, 0), vec2(0, 0)}));
    d.deformationStack.push(deformationOf({vec2(0, 2), vec2(3, 3), vec2(0, 0)}));
    // Reset after the pushes, so that only the uploads made by update() are counted.
    d.uploads = 0;
    d.update();
    EXPECT_EQ(d.uploads, 2);  // the stack's refresh and the final one
    // Offsets add up per vertex: (1, 0) + (0, 2) gives (1, 2) for the first, (0, 0) + (3, 3) gives
    // (3, 3) for the second.
    EXPECT_EQ(deformBufferContents(d), (std::vector<vec2>{vec2(1, 2), vec2(3, 3), vec2(0, 0)}));

    // An unbound frame leaves every offset at zero.
    d.beginUpdate();
    d.update();
    EXPECT_EQ(deformBufferContents(d), std::vector<vec2>(3, vec2(0, 0)));
}

// One offset for three vertices is refused as a whole, and the deformation keeps its zeros.
TEST_F(GLTest, DeformationsOfAnotherLengthAreRefused) {
    CountingDrawable d(triangleMesh(vec2(0, 0), vec2(10, 0), vec2(0, 10)));
    d.beginUpdate();
    EXPECT_EQ(messageOf([&] { d.deformationStack.push(deformationOf({vec2(1, 1)})); }), "Mismatched lengths");
    EXPECT_EQ(d.deformation, std::vector<vec2>(3, vec2(0, 0)));
}

TEST_F(GLTest, MeshChangedBehindTheDrawablesBackFailsTheNextUpload) {
    CountingDrawable d(triangleMesh(vec2(0, 0), vec2(10, 0), vec2(0, 10)));
    d.name = "Arm";
    // Grows the mesh to four vertices while the deformation stays at three. Nothing notices until
    // the next upload compares the two lengths.
    d.vertices().push_back(vec2(5, 5));
    EXPECT_EQ(messageOf([&] { d.updateDeform(); }),
              "Data length mismatch for Arm, deformation length=3 whereas vertices.length=4, if you want to change "
              "the mesh you need to change its data with Part.rebuffer.");
    sv::MeshData bigger = triangleMesh(vec2(0, 0), vec2(10, 0), vec2(0, 10));
    bigger.add(vec2(5, 5), vec2(0, 0));
    // Replacing the mesh through rebuffer also resizes the deformation to four entries, so the
    // length check passes again.
    d.rebuffer(bigger);
    EXPECT_EQ(d.deformation.size(), 4u);
    EXPECT_NO_THROW(d.updateDeform());
}

TEST_F(GLTest, PositionFiltersRunOncePerFrameOnTheMeshAndItsDeformation) {
    auto d = sv::svMakeNode<CountingDrawable>(triangleMesh(vec2(0, 0), vec2(10, 0), vec2(0, 10)));
    d->nodeTransform.translation = svmath::vec3(7, 0, 0);
    d->nodeTransform.update();
    // The local transform is refreshed first and the node is told afterwards, so that the hooks
    // see a world matrix with the new translation.
    d->transformChanged();
    // The post hook returns a pointer to this matrix, so it is a local of the test that lives
    // through both updates.
    const svmath::mat4 replacement = svmath::mat4::translation(1, 2, 3);
    int preCalls = 0, postCalls = 0;
    d->preProcessHook = [&](std::span<const vec2> points, std::span<vec2>, const svmath::mat4& m) {
        ++preCalls;
        EXPECT_EQ(points.size(), 3u);
        // Matrices are indexed by row and then column, so [0][3] is the x translation.
        EXPECT_EQ(m[0][3], 7.0f);  // the drawable's own world matrix
        return sv::NodeFilterResult{};
    };
    d->postProcessHook = [&](std::span<const vec2>, std::span<vec2> offsets, const svmath::mat4&) {
        ++postCalls;
        for (vec2& o : offsets) o = o + vec2(1, 1);
        return sv::NodeFilterResult{true, &replacement};
    };
    d->beginUpdate();
    d->deformationStack.push(deformationOf({vec2(1, 0), vec2(0, 0), vec2(0, 0)}));
    d->update();
    EXPECT_EQ(preCalls, 1);
    EXPECT_EQ(postCalls, 1);
    // The post hook adds (1, 1) to each offset after the stack has been applied: (1, 0) becomes
    // (2, 1) and the two zero offsets become (1, 1). A hook run twice in the frame would give (3,
    // 2) for the first.
    EXPECT_EQ(deformBufferContents(*d), (std::vector<vec2>{vec2(2, 1), vec2(1, 1), vec2(1, 1)}));
    ASSERT_TRUE(d->matrixOverride);
    EXPECT_EQ(d->getDynamicMatrix(), replacement);
    d->beginUpdate();
    d->update();
    EXPECT_EQ(postCalls, 2);
}

// A drawable without a mesh still owns buffers of its own and can go through a frame. Its bounds
// are NaN, which stands for not computed.
TEST_F(GLTest, EmptyDrawablePassesItsFrame) {
    CountingDrawable d;
    EXPECT_NE(d.vertexBuffer, 0u);
    EXPECT_NE(d.indexBuffer, d.vertexBuffer);
    EXPECT_NE(d.deformBuffer, d.vertexBuffer);
    d.beginUpdate();
    EXPECT_NO_THROW(d.update());
    EXPECT_TRUE(std::isnan(d.bounds.x));
}

TEST_F(GLTest, MeshesThatNameMissingVerticesAreRefused) {
    sv::MeshData bad = triangleMesh(vec2(0, 0), vec2(10, 0), vec2(0, 10));
    bad.indices = {0, 1, 7};
    // The constructor refuses the mesh before a name can be set, hence the default name in the
    // message. The second case sets a name first.
    EXPECT_EQ(messageOf([&] { CountingDrawable d(bad); }), "Mesh of Unnamed Node uses vertex 7 but has 3 vertices");
    CountingDrawable d;
    d.name = "Leg";
    EXPECT_EQ(messageOf([&] { d.rebuffer(bad); }), "Mesh of Leg uses vertex 7 but has 3 vertices");
    // The mesh is checked before it is stored, so a refused rebuffer leaves the drawable as it
    // was, here empty.
    EXPECT_TRUE(d.data.vertices.empty());
}

TEST_F(GLTest, BoundsFollowTheDeformedMeshWhenSwitchedOn) {
    auto d = sv::svMakeNode<CountingDrawable>(triangleMesh(vec2(0, 0), vec2(10, 0), vec2(0, 10)));
    d->nodeTransform.translation = svmath::vec3(100, 50, 0);
    d->nodeTransform.update();
    d->transformChanged();
    d->beginUpdate();
    d->update();
    EXPECT_TRUE(std::isnan(d->bounds.x));  // off by default
    d->drawBounds();                        // draws nothing, needs nothing

    // The switch is global to the library, so it is turned off again before the expectation and
    // does not reach later tests.
    sv::svSetUpdateBounds(true);
    d->beginUpdate();
    d->deformationStack.push(deformationOf({vec2(-5, 0), vec2(0, 0), vec2(0, 4)}));
    d->update();
    sv::svSetUpdateBounds(false);
    // The deformed vertices are (-5, 0), (10, 0) and (0, 14). Moved by (100, 50) they span x from
    // 95 to 110 and y from 50 to 64, stored as minimum then maximum.
    EXPECT_EQ(d->bounds, svmath::vec4(95, 50, 110, 64));
}

TEST_F(GLTest, MaskRecordRoundTrips) {
    sv::Mask mask(triangleMesh(vec2(0, 0), vec2(10, 0), vec2(0, 10)), 42);
    mask.name = "Cut";
    std::string text;
    {
        sv::JsonWriter w(text);
        mask.serialize(w);
        w.flush();
    }
    EXPECT_NE(text.find(R"("type":"Mask")"), std::string::npos);
    EXPECT_NE(text.find(R"("mesh":{)"), std::string::npos);
    ASSERT_TRUE(sv::svHasNodeType("Mask"));
    const auto doc = sv::JsonDocument::parse(text);
    auto read = sv::svInstantiateNode("Mask");
    // A JsonResult that tests true holds an error, so false means the record was read.
    ASSERT_FALSE(read->deserializeFromJson(doc.root()));
    auto* back = dynamic_cast<sv::Mask*>(read.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->uuid(), 42u);
    EXPECT_EQ(back->name, "Cut");
    EXPECT_EQ(back->data, mask.data);
    EXPECT_EQ(back->deformation.size(), 3u);

    // A record whose mesh names a vertex it lacks is refused.
    std::string bad = text;
    const auto at = bad.find(R"("indices":[0,1,2])");
    ASSERT_NE(at, std::string::npos);
    // The pattern is 17 characters long and its replacement has the same length, so only the last
    // index changes, from 2 to 9.
    bad.replace(at, 17, R"("indices":[0,1,9])");
    const auto badDoc = sv::JsonDocument::parse(bad);
    auto other = sv::svInstantiateNode("Mask");
    const sv::JsonResult r = other->deserializeFromJson(badDoc.root());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->message, "Mesh of Cut uses vertex 9 but has 3 vertices");
}

// --- Stencil masks ---------------------------------------------------------------

constexpr int kSize = 64;

// Draws a full-target red quad through the masks, returns whether the
// pixel at puppet-space point p (default camera: (0, 0) at the centre) is red.
struct MaskScene {
    sv::Puppet puppet;
    // Points to a node in the puppet's tree, so it must not be used after the puppet is gone.
    sv::Mask* mask;
    MaskScene() {
        mask = sv::svMakeChild<sv::Mask>(*puppet.root(), triangleMesh(vec2(0, 0), vec2(30, 0), vec2(0, 30)));
    }
    // The order is fixed: the mask shape is drawn between svBeginMask and svBeginMaskContent, the
    // content between that and svEndMask. The argument of svBeginMask is false for a dodge mask,
    // since the content must then show everywhere except under the shape.
    void draw(bool dodge) {
        sv::svSetViewport(kSize, kSize);
        sv::svBeginScene();
        sv::svBeginMask(!dodge);
        mask->renderMask(dodge);
        sv::svBeginMaskContent();
        sv::test::drawSolid(svmath::vec4(1, 0, 0, 1));
        sv::svEndMask();
        sv::svEndScene();
    }
    // Puppet space has y pointing down, while the rows of the target are counted the other way, so
    // y is flipped. For (5, 5) the pixel read is x = 37, y = 63 - 37 = 26.
    bool shown(vec2 p) {
        const int x = static_cast<int>(p.x) + kSize / 2;
        const int yDown = static_cast<int>(p.y) + kSize / 2;
        return sv::test::sceneAlbedo(x, kSize - 1 - yDown) == Rgba{255, 0, 0, 255};
    }
};

// A point lies inside when x and y are positive and their sum is below 30. (25, 25) is within the
// bounding box but outside the triangle, and (5, -5) would show if y were flipped.
TEST_F(GLTest, TriangleMaskShowsTheContentOnlyInside) {
    MaskScene scene;
    scene.draw(false);
    EXPECT_TRUE(scene.shown(vec2(5, 5)));
    EXPECT_TRUE(scene.shown(vec2(20, 4)));
    EXPECT_FALSE(scene.shown(vec2(-10, -10)));
    EXPECT_FALSE(scene.shown(vec2(25, 25)));
    EXPECT_FALSE(scene.shown(vec2(5, -5)));
    // svEndMask must leave the stencil test off and all colour channels writable, or later draws
    // would be cut or lost.
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    GLboolean colorMask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
    EXPECT_TRUE(colorMask[0] && colorMask[1] && colorMask[2] && colorMask[3]);
}

TEST_F(GLTest, DodgeMaskCutsTheContentAway) {
    MaskScene scene;
    scene.draw(true);
    EXPECT_FALSE(scene.shown(vec2(5, 5)));
    EXPECT_TRUE(scene.shown(vec2(-10, -10)));
    EXPECT_TRUE(scene.shown(vec2(25, 25)));
}

TEST_F(GLTest, MaskFollowsThePuppetTransformAndIgnoresItsDeformation) {
    MaskScene scene;
    scene.puppet.transform.translation = svmath::vec3(-20, -20, 0);
    scene.puppet.transform.update();
    scene.mask->beginUpdate();
    // The offset is large enough to tell the cases apart: with the puppet at (-20, -20) a deformed
    // triangle would start at (20, 20) and cover (25, 25).
    scene.mask->deformationStack.push(deformationOf({vec2(40, 40), vec2(40, 40), vec2(40, 40)}));
    scene.mask->update();
    scene.draw(false);
    EXPECT_TRUE(scene.shown(vec2(-15, -15)));  // (5, 5) of the mesh, moved by the puppet
    EXPECT_FALSE(scene.shown(vec2(5, 5)));     // inside the unmoved triangle only
    EXPECT_FALSE(scene.shown(vec2(25, 25)));   // where the deformation would have put it

    scene.puppet.transform.translation = svmath::vec3(0, 0, 0);
    scene.puppet.transform.scale = svmath::vec2(0.5f, 0.5f);
    scene.puppet.transform.update();
    scene.draw(false);
    // At half scale the legs are 15 long. (3, 3) maps back to (6, 6), inside, and (10, 10) to (20,
    // 20), whose sum of 40 is over 30.
    EXPECT_TRUE(scene.shown(vec2(3, 3)));
    EXPECT_FALSE(scene.shown(vec2(10, 10)));  // inside at scale 1, outside at 0.5
}

// Without a mesh or children there is nothing to draw, and both calls must still return normally.
TEST_F(GLTest, MaskDrawsOnlyItsChildren) {
    sv::Mask mask;
    EXPECT_EQ(mask.typeId(), "Mask");
    EXPECT_NO_THROW(mask.draw());
    EXPECT_NO_THROW(mask.drawOne());
}

}  // namespace
