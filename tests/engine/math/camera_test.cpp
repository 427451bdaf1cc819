// Cameras and the spatial types: the 2D projection onto the bound target,
// dampening, transform chains, screen rays and the ray/box test.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/math/camera.hpp"
#include "engine/math/math.hpp"
#include "engine/math/obb.hpp"
#include "engine/math/transform.hpp"
#include "engine/render/render.hpp"

namespace {

using svmath::mat4;
using svmath::vec2;
using svmath::vec3;
using svmath::vec4;

// The target and viewport sizes are globals of the renderer, so each test's changes are undone
// afterwards and cannot reach other tests in the process.
class CameraTarget : public ::testing::Test {
protected:
    void SetUp() override {
        // The order here, target width and height and then viewport width and height, must match
        // the indices used in TearDown.
        saved = {ov::cameraTargetWidth, ov::cameraTargetHeight, ov::viewportW, ov::viewportH};
    }
    void TearDown() override {
        ov::cameraTargetWidth = saved[0];
        ov::cameraTargetHeight = saved[1];
        ov::viewportW = saved[2];
        ov::viewportH = saved[3];
    }
    // The two sizes are set separately so that a test can make them differ and show which one a
    // camera uses.
    void target(int w, int h, int vw, int vh) {
        ov::ovSetCameraTargetSize(w, h);
        ov::viewportW = vw;
        ov::viewportH = vh;
    }
    std::array<int, 4> saved{};
};

TEST_F(CameraTarget, Camera2DMapsTheLogicalTargetOntoClipSpace) {
    // The viewport is twice the logical target. Since (960, 540) must reach the clip corner (1,
    // -1), the projection has to use the target's size; with the viewport's, that point would land
    // in the centre.
    target(960, 540, 1920, 1080);
    const mat4 m = ov::Camera2D().matrix();
    const vec4 topLeft = m * vec4(0, 0, 0, 1);
    const vec4 bottomRight = m * vec4(960, 540, 0, 1);
    EXPECT_FLOAT_EQ(topLeft.x, -1);
    EXPECT_FLOAT_EQ(topLeft.y, 1);
    EXPECT_FLOAT_EQ(bottomRight.x, 1);
    EXPECT_FLOAT_EQ(bottomRight.y, -1);
    // Depth 0 to 1920; drawn points sit at z = -10 after the camera's move.
    const mat4 ortho = mat4::orthographic(0, 960, 540, 0, 0, 1920);
    // This is an exact comparison, so the order of the product counts: the move by -10 is applied
    // to a point first, then the projection.
    EXPECT_EQ(m, ortho * mat4::translation(0, 0, -10));
    EXPECT_NEAR((ortho * vec4(0, 0, -1920, 1)).z, 1, 1e-6);
    ov::Camera2D moved;
    moved.position = vec2(10, 20);
    // The position is added to drawn points, not subtracted: 10 units right are 10 * 2 / 960 of
    // clip space, and 20 units down are 20 * 2 / 540, with y falling.
    const vec4 shifted = moved.matrix() * vec4(0, 0, 0, 1);
    EXPECT_FLOAT_EQ(shifted.x, -1 + 20.0f / 960);
    EXPECT_FLOAT_EQ(shifted.y, 1 - 40.0f / 540);
}

TEST_F(CameraTarget, CameraTargetSizeLeavesTheViewport) {
    target(1, 1, 30, 40);
    ov::ovSetCameraTargetSize(320, 200);
    EXPECT_EQ(ov::ovCameraViewWidth(), 320);
    EXPECT_EQ(ov::ovCameraViewHeight(), 200);
    EXPECT_EQ(ov::viewportW, 30);
}

// The distance left is multiplied by 0.0001 once the last two arguments multiply to 1. From 10
// towards 0 that leaves 0.001; from 10 towards 5, with 0.5 * 2 = 1, it leaves 5 * 0.0001 above 5.
// At time 0 nothing moves.
TEST(Dampen, ShrinksTheDistanceTenThousandfoldPerSecond) {
    EXPECT_FLOAT_EQ(ov::dampen(10.0f, 0.0f, 0.0f, 1.0f), 10);
    EXPECT_NEAR(ov::dampen(10.0f, 0.0f, 1.0f, 1.0f), 0.001f, 1e-9);
    EXPECT_NEAR(ov::dampen(10.0f, 5.0f, 0.5f, 2.0f), 5.0005f, 1e-5);
    const vec2 v = ov::dampen(vec2(10, -10), vec2(0, 0), 1.0f, 1.0f);
    EXPECT_NEAR(v.x, 0.001f, 1e-9);
    EXPECT_NEAR(v.y, -0.001f, 1e-9);
}

TEST_F(CameraTarget, PerspectiveCameraWithTheDefaultTransform) {
    target(800, 400, 800, 400);
    const ov::Camera camera;  // usable as Camera(none)
    ASSERT_NE(camera.transform, nullptr);
    EXPECT_EQ(camera.fov, 90);
    const mat4 m = camera.matrix();
    // Half of the 90 degree field of view gives tan 45° = 1, times the near distance 0.1. The
    // target's aspect is 800 / 400 = 2, so m[0][0] comes to 0.5 and m[1][1] to 1.
    const float top = std::tan(45.0f * 3.14159265f / 180.0f) * 0.1f;
    EXPECT_NEAR(m[0][0], 0.2f / (2 * top * 2), 1e-5);
    EXPECT_NEAR(m[1][1], 0.2f / (2 * top), 1e-5);
    // With near 0.1 and far 50 this is -(far + near) / (far - near). The -1 below stands at row 3,
    // column 2, so the first index is the row.
    EXPECT_FLOAT_EQ(m[2][2], -50.1f / 49.9f);
    EXPECT_FLOAT_EQ(m[3][2], -1);
    EXPECT_EQ(m, camera.g_matrix());
}

// Points stand to the right of a matrix, so the parent's matrix acts on them before the child's.
// The parent's scale therefore does not stretch the child's offset: the child's origin lands at x
// = 1 + 10 = 11, not 1 + 2 * 10 = 21.
TEST(Transform, LocalMatrixStandsLeftOfTheParents) {
    auto parent = std::make_shared<ov::Transform>(vec3(1, 2, 3), vec3(2, 2, 2), nullptr);
    ov::Transform child(vec3(10, 0, 0), parent);
    EXPECT_EQ(parent->matrix(), parent->g_matrix());
    EXPECT_EQ(parent->g_matrix(), mat4::translation(1, 2, 3) * mat4::scaling(2, 2, 2));
    EXPECT_EQ(child.matrix(), child.g_matrix() * parent->matrix());
    EXPECT_EQ(child.matrixUnscaled(), mat4::translation(10, 0, 0) * mat4::translation(1, 2, 3));
    child.changeParent(nullptr);
    EXPECT_EQ(child.matrix(), mat4::translation(10, 0, 0));

    auto p2 = std::make_shared<ov::Transform2D>(vec2(5, 6), vec2(1, 1), vec2(2, 3), 0.0f);
    ov::Transform2D c2(p2);
    // Read from the right, a point is moved by (1, 1), moved by (5, 6), scaled and then rotated.
    // The scale thus stretches the position too: (0, 0) goes to (6, 7) and then to (12, 21).
    EXPECT_EQ(p2->matrix(), mat4::zRotation(0) * mat4::scaling(2, 3, 1) * mat4::translation(5, 6, 0) *
                                mat4::translation(1, 1, 0));
    EXPECT_EQ(c2.matrix(), c2.g_matrix() * p2->matrix());
}

TEST(Ray, ScreenRaysAndTheirText) {
    const mat4 identity = mat4::identity();
    // The middle of a 100 by 50 screen is 2 * 50 / 100 - 1 = 0 in x and likewise 0 in y. The
    // identity matrix leaves these clip coordinates as they are.
    const ov::Ray centre = ov::castScreenSpaceRay(vec2(50, 25), vec2(100, 50), identity);
    EXPECT_FLOAT_EQ(centre.origin.x, 0);
    EXPECT_FLOAT_EQ(centre.origin.y, 0);
    EXPECT_FLOAT_EQ(centre.origin.z, 0);
    EXPECT_FLOAT_EQ(centre.direction.z, 1);
    // Beyond the right and bottom edges: clamped to the edge, y flipped.
    const ov::Ray corner = ov::castScreenSpaceRay(vec2(500, 500), vec2(100, 50), identity);
    EXPECT_FLOAT_EQ(corner.origin.x, 1);
    EXPECT_FLOAT_EQ(corner.origin.y, -1);
    EXPECT_EQ(centre.toString(), "origin=<0, 0, 0> dir=<0, 0, 1>");
}

// The slab test in the box's frame: the model matrix's columns give its
// position and axes, and the box spans min() to max() along each axis from
// that position. A ray parallel to a slab hits only when it runs inside it.
TEST(Ray, BoxTestTakesPositionAndAxesFromTheMatrixColumns) {
    const ov::OBB unit{vec3(0, 0, 0), svmath::quat::identity(), vec3(1, 1, 1)};
    // The bounds are the position minus and plus the third member, which is therefore half the
    // box's size: this box is 2 wide.
    EXPECT_EQ(unit.min(), vec3(-1, -1, -1));
    EXPECT_EQ(unit.max(), vec3(1, 1, 1));
    EXPECT_EQ(unit.asMatrix(), svmath::mat3::scaling(1, 1, 1) * svmath::mat3::translation(vec3(0, 0, 0)));
    // min (2, -1, -1), max (4, 1, 1): off-centre in x.
    const ov::OBB offset{vec3(3, 0, 0), svmath::quat::identity(), vec3(1, 1, 1)};
    mat4 zero;
    zero.clear(0);
    const vec3 alongZ(0, 0, 1);
    struct Case {
        const char* what;
        ov::OBB box;
        mat4 model;
        vec3 origin, direction;
        bool hit;
        float distance;
    };
    // A hit's distance runs from the origin to the point of entry: the box at z = 5 begins at z =
    // 4, which is 14 from -10, and the off-centre box begins at -1, hence 9. The diagonal ray
    // leaves the x slab at distance √2 but enters the z slab only at 14√2, so the two stretches
    // never overlap and it misses.
    const Case cases[] = {
        {"box moved to z = 5", unit, mat4::translation(0, 0, 5), vec3(0, 0, -10), alongZ, true, 14},
        {"beside the x slab", unit, mat4::translation(5, 0, 5), vec3(0, 0, -10), alongZ, false, 0},
        {"inside the x slab", unit, mat4::translation(0.5f, 0, 5), vec3(0, 0, -10), alongZ, true, 14},
        {"starts inside", unit, mat4::identity(), vec3(0, 0, 0), alongZ, true, 0},
        {"crosses the slabs apart", unit, mat4::translation(0, 0, 5), vec3(0, 0, -10),
         vec3(1, 0, 1).normalized(), false, 0},
        {"off-centre box, through it", offset, mat4::identity(), vec3(3, 0, -10), alongZ, true, 9},
        {"off-centre box, near its edge", offset, mat4::identity(), vec3(3.9f, 0.9f, -10), alongZ, true, 9},
        {"off-centre box, beside it", offset, mat4::identity(), vec3(0, 0, -10), alongZ, false, 0},
        {"off-centre box, past it", offset, mat4::identity(), vec3(4.5f, 0, -10), alongZ, false, 0},
        // A zero matrix has no axis the ray crosses: every slab is skipped.
        {"zero matrix", unit, zero, vec3(0, 0, -10), alongZ, true, 0},
    };
    for (const Case& c : cases) {
        // No expected distance is negative, so a hit that failed to write its distance would show
        // up in the comparison.
        float distance = -1;
        const bool hit = ov::isRayIntersecting(c.box, ov::Ray{c.origin, c.direction}, c.model, distance);
        EXPECT_EQ(hit, c.hit) << c.what;
        // The distance counts only for a hit; the 0 in the rows that miss is never compared.
        if (hit && c.hit) {
            EXPECT_FLOAT_EQ(distance, c.distance) << c.what;
        }
    }
}

}  // namespace
