// The camera's forms without arguments read the renderer's viewport.
#include <gtest/gtest.h>

#include "suvela2d/math/camera.hpp"
#include "tests/suvela2d/render/sv_gl_fixture.hpp"

namespace sv {
namespace {

using svmath::vec2;
using svmath::vec4;

class CameraViewport : public test::GLTest {};

TEST_F(CameraViewport, TheArgumentFreeFormsUseTheRenderersViewport) {
    svSetViewport(200, 100);
    Camera camera;
    camera.scale = vec2(2, 4);
    EXPECT_EQ(camera.getRealSize(), vec2(100, 25));
    EXPECT_EQ(camera.getCenterOffset(), vec2(50, 12.5f));
    EXPECT_EQ(camera.matrix(), camera.matrix(svmath::vec2i(200, 100)));

    svSetViewport(64, 32);
    camera.scale = vec2(1, 1);
    EXPECT_EQ(camera.getRealSize(), vec2(64, 32));
    // The point (0, 0) lands at the centre of the target.
    const vec4 centre = camera.matrix() * vec4(0, 0, 0, 1);
    EXPECT_NEAR(centre.x, 0.0f, 1e-6f);
    EXPECT_NEAR(centre.y, 0.0f, 1e-6f);
    // A point half the real width to the right lands on the right edge.
    EXPECT_NEAR((camera.matrix() * vec4(32, 0, 0, 1)).x, 1.0f, 1e-6f);
}

}  // namespace
}  // namespace sv
