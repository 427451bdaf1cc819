// Debug drawing of a drawable, each draw on its own: the bounds box and the
// mesh edges and vertices, placed as the drawable is drawn (origin
// subtracted).
#include <functional>
#include <vector>

#include "suvela2d/core/nodes/mask.hpp"
#include "tests/suvela2d/render/sv_gl_fixture.hpp"

namespace {

using sv::test::GLTest;
using sv::test::Rgba;
using svmath::vec2;

constexpr int kSize = 64;
constexpr Rgba kNothing{0, 0, 0, 0};

// A pixel at puppet-space (x, y) under the default camera on a kSize target.
Rgba at(int x, int y) { return sv::test::sceneAlbedo(x + kSize / 2, kSize - 1 - (y + kSize / 2)); }

// A right triangle with its corner at (a, a) and legs of `leg` along +x and
// +y, at half-pixel coordinates so that its edges fall on pixel centres.
sv::MeshData triangleAt(float a, float leg, vec2 origin) {
    sv::MeshData m;
    m.add(vec2(a + 0.5f, a + 0.5f), vec2(0, 0));
    m.add(vec2(a + leg + 0.5f, a + 0.5f), vec2(1, 0));
    m.add(vec2(a + 0.5f, a + leg + 0.5f), vec2(0, 1));
    m.indices = {0, 1, 2};
    m.origin = origin;
    return m;
}

// One debug draw of a mask node between the scene calls.
void drawScene(sv::Mask& mask, const std::function<void(sv::Mask&)>& draw) {
    sv::svSetViewport(kSize, kSize);
    sv::svBeginScene();
    draw(mask);
    sv::svEndScene();
}

void drawBounds(sv::Mask& m) {
    sv::svSetUpdateBounds(true);
    m.beginUpdate();
    m.update();
    m.drawBounds();
    sv::svSetUpdateBounds(false);
}

struct DebugCase {
    const char* what;
    float leg;
    vec2 origin;
    std::function<void(sv::Mask&)> draw;
    std::vector<vec2> lit, dark;  // pixels the draw must touch, and leave alone
};

TEST_F(GLTest, EachDebugDrawOfADrawableDrawsItsOwnShape) {
    const std::vector<DebugCase> cases = {
        // Corner (-20, -20), legs of 32: the box runs from -20 to 12 on both
        // axes; its right and bottom sides and their corner are no mesh edge,
        // and (-4, -4) lies on the mesh's long edge only.
        {"the bounds box", 32, vec2(0, 0), drawBounds,
         {vec2(12, -4), vec2(-4, 12), vec2(12, 12), vec2(-4, -20), vec2(-20, -4)},
         {vec2(-4, -4), vec2(0, 0), vec2(16, 0), vec2(0, 16)}},
        // Corner (-20, -20), legs of 16, origin (-24, -4): drawn with its
        // corner at (4, -16).
        {"mesh edges with the origin subtracted", 16, vec2(-24, -4),
         [](sv::Mask& m) { m.drawMeshLines(); },
         {vec2(12, -16), vec2(4, -8), vec2(12, -8)},
         {vec2(-12, -20), vec2(-20, -12), vec2(8, -12), vec2(-12, -12)}},
        {"mesh points with the origin subtracted", 16, vec2(-24, -4),
         [](sv::Mask& m) { m.drawMeshPoints(); },
         {vec2(4, -16), vec2(20, -16), vec2(4, 0)},
         {vec2(-20, -20), vec2(-4, -20), vec2(-20, -4), vec2(12, -16)}},
    };
    for (const DebugCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto mask = sv::svMakeNode<sv::Mask>(triangleAt(-20, c.leg, c.origin));
        drawScene(*mask, c.draw);
        for (vec2 p : c.lit) EXPECT_NE(at(int(p.x), int(p.y)), kNothing) << p.x << ", " << p.y;
        for (vec2 p : c.dark) EXPECT_EQ(at(int(p.x), int(p.y)), kNothing) << p.x << ", " << p.y;
    }
}

TEST_F(GLTest, TheBoundsBoxIsGreyAndNeedsTheBounds) {
    auto mask = sv::svMakeNode<sv::Mask>(triangleAt(-20, 32, vec2(0, 0)));
    drawScene(*mask, drawBounds);
    EXPECT_TRUE(sv::test::near(at(12, -4), Rgba{128, 128, 128, 255}, 2)) << at(12, -4);
    // With bounds generation off, nothing.
    drawScene(*mask, [](sv::Mask& m) { m.drawBounds(); });
    EXPECT_EQ(at(12, -4), kNothing);
}

}  // namespace
