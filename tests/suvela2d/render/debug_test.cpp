// Debug drawing: uploads, lines, round points and the node tree's draws.
#include <vector>

#include "suvela2d/core/dbg.hpp"
#include "suvela2d/core/nodes/mask.hpp"
#include "tests/suvela2d/render/sv_gl_fixture.hpp"

namespace {

using sv::test::GLTest;
using sv::test::Rgba;
using svmath::vec3;

constexpr int kSize = 64;

// A pixel at puppet-space (x, y) under the default camera on a kSize target.
Rgba at(int x, int y) { return sv::test::sceneAlbedo(x + kSize / 2, kSize - 1 - (y + kSize / 2)); }

TEST_F(GLTest, EightPointsDrawAsFourLines) {
    // Four horizontal segments at y = -20, -10, 0, 10, each from x = -20 to 20.
    std::vector<vec3> points;
    for (int row = 0; row < 4; ++row) {
        const float y = -20.0f + 10.0f * row + 0.5f;
        points.emplace_back(-20.0f, y, 0.0f);
        points.emplace_back(20.0f, y, 0.0f);
    }
    sv::svSetViewport(kSize, kSize);
    sv::svBeginScene();
    sv::svDbgSetBuffer(points);
    EXPECT_EQ(sv::svDbgIndexCount(), 9);
    sv::svDbgDrawLines(svmath::vec4(1, 1, 1, 1), svmath::mat4::identity());
    sv::svEndScene();
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(at(0, -20 + 10 * row), (Rgba{255, 255, 255, 255})) << row;
        EXPECT_EQ(at(0, -15 + 10 * row), (Rgba{0, 0, 0, 0})) << row;  // between the segments
    }
    // The leftover index draws no segment from the last point back to the first.
    EXPECT_EQ(at(-5, 0), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(at(0, 5), (Rgba{0, 0, 0, 0}));
    GLint src = 0, dstAlpha = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &dstAlpha);
    EXPECT_EQ(src, GL_ONE);
    EXPECT_EQ(dstAlpha, GL_ONE);
}

TEST_F(GLTest, PointsAreDiscsWithSoftRims) {
    const vec3 centre[1] = {vec3(0.5f, 0.5f, 0.0f)};
    sv::svSetViewport(kSize, kSize);
    sv::svBeginScene();
    sv::svDbgSetBuffer(centre, std::vector<std::uint16_t>{0});
    sv::svDbgPointsSize(8);
    sv::svDbgDrawPoints(svmath::vec4(1, 1, 1, 1), svmath::mat4::identity());
    sv::svEndScene();
    EXPECT_EQ(at(0, 0), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(at(2, 1), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(at(-4, -4).a, 0);  // the square's corner lies outside the disc
    EXPECT_EQ(at(3, -4).a, 0);
    EXPECT_EQ(at(6, 0).a, 0);  // beyond the point
    // Along the rim the alpha ramps within about one pixel.
    const int rim = at(-4, 0).a;
    EXPECT_LT(rim, 255);
}

TEST_F(GLTest, CallerBuffersWithNoIndicesDrawNothing) {
    GLuint vbo = 0, ibo = 0;
    glGenBuffers(1, &vbo);
    glGenBuffers(1, &ibo);
    sv::svSetViewport(kSize, kSize);
    sv::svBeginScene();
    sv::svDbgSetBuffer(vbo, ibo, 0);
    EXPECT_EQ(sv::svDbgIndexCount(), 0);
    sv::svDbgDrawLines(svmath::vec4(1, 1, 1, 1), svmath::mat4::identity());
    sv::svDbgDrawPoints(svmath::vec4(1, 1, 1, 1), svmath::mat4::identity());
    sv::svEndScene();
    EXPECT_EQ(at(0, 0), (Rgba{0, 0, 0, 0}));
    glDeleteBuffers(1, &vbo);
    glDeleteBuffers(1, &ibo);
}

TEST_F(GLTest, NodeAndDrawableDebugDraws) {
    sv::MeshData m;
    m.add(svmath::vec2(-10, -10), svmath::vec2(0, 0));
    m.add(svmath::vec2(10, -10), svmath::vec2(1, 0));
    m.add(svmath::vec2(-10, 10), svmath::vec2(0, 1));
    m.indices = {0, 1, 2};
    auto mask = sv::svMakeNode<sv::Mask>(m);
    sv::svSetViewport(kSize, kSize);
    sv::svBeginScene();
    mask->drawOrientation();
    mask->drawMeshLines();
    mask->drawMeshPoints();
    sv::svSetUpdateBounds(true);
    mask->beginUpdate();
    mask->update();
    mask->drawBounds();
    static_cast<sv::Node&>(*mask).Node::drawBounds();
    sv::svSetUpdateBounds(false);
    sv::svEndScene();
    EXPECT_EQ(mask->bounds, svmath::vec4(-10, -10, 10, 10));
    const Rgba axis = at(16, 0);  // the red x axis, drawn at alpha 0.7
    EXPECT_GT(axis.r, 60);
    EXPECT_EQ(axis.g, 0);
    EXPECT_NE(at(0, -10), (Rgba{0, 0, 0, 0}));  // the top edge of the mesh
    EXPECT_EQ(at(5, 5), (Rgba{0, 0, 0, 0}));   // outside the triangle's edges and the bounds
}

}  // namespace
