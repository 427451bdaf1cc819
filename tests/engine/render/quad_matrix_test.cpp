// The sprite quad matrix equals the product of its six builders, element for
// element, for any finite placement.

#include <gtest/gtest.h>

#include <random>

#include "engine/render/batcher.hpp"

namespace {

using svmath::mat4;

// Checks the engine's shortcut for the sprite matrix against the written-out product over 2000
// random placements. Read from the right, the product scales the quad, turns it about the origin
// o, moves it to the area's position and finally shifts it back by o.
mat4 product(svmath::vec4 a, svmath::vec2 o, float r) {
    return mat4::translation(-o.x, -o.y, 0) * mat4::translation(a.x, a.y, 0) *
           mat4::translation(o.x, o.y, 0) * mat4::zRotation(r) * mat4::translation(-o.x, -o.y, 0) *
           mat4::scaling(a.z, a.w, 1);
}

TEST(QuadMatrix, EqualsTheFullProduct) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> pos(-2000, 2000), size(0, 500), turn(-7, 7);
    for (int i = 0; i < 2000; ++i) {
        const svmath::vec4 area(pos(rng), pos(rng), size(rng), size(rng));
        const svmath::vec2 origin(pos(rng) / 10, pos(rng) / 10);
        // Every third placement has a rotation of exactly zero, which the random range would
        // hardly ever give.
        const float rotation = i % 3 == 0 ? 0.0f : turn(rng);
        const mat4 fast = ov::spriteQuadMatrix(area, origin, rotation);
        const mat4 full = product(area, origin, rotation);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(fast[r][c], full[r][c]) << i << " element " << r << c;
    }
}

}  // namespace
