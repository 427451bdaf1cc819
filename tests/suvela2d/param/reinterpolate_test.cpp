// Filling unset keypoints where the outward extensions of two set keypoints
// meet: the nearer one weighs more, by squared distance.
#include <gtest/gtest.h>

#include <vector>

#include "suvela2d/core/nodes/node.hpp"
#include "suvela2d/core/param/binding.hpp"
#include "suvela2d/core/param/parameter.hpp"

namespace sv {
namespace {

using svmath::vec2u;

TEST(ReInterpolate, ExtensionsThatMeetAreBlendedByTheirSquaredDistances) {
    // x points 0, 0.25, 1 and y points 0, 0.5, 1; set: (1, 2) = 0 and
    // (2, 0) = 100. The first round extends along columns, then along rows:
    // (1, 0) is reached from (1, 2) at a distance 1 along its column and from
    // (2, 0) at 0.75 along its row, and takes the nearer one's value with the
    // weight 1² / (1² + 0.75²) = 0.64: 100 × 0.64 + 0 × 0.36 = 64. (2, 2), from
    // (2, 0) at 1 and from (1, 2) at 0.75, gets 0 × 0.64 + 100 × 0.36 = 36.
    // Later rounds interpolate the columns and extend the rows to x = 0.
    Parameter p("P", true);
    p.axisPoints[0] = {0, 0.25f, 1};
    p.axisPoints[1] = {0, 0.5f, 1};
    auto node = svMakeNode<Node>();
    auto b = p.createBinding(node.get(), "zSort", false);
    auto& v = static_cast<ValueParameterBinding&>(*b);
    v.setValue(vec2u(1, 2), 0.0f);
    v.setValue(vec2u(2, 0), 100.0f);
    const std::vector<std::vector<float>> expected = {{64, 32, 0}, {64, 32, 0}, {100, 68, 36}};
    ASSERT_EQ(v.values.size(), 3u);
    for (std::uint32_t x = 0; x < 3; ++x)
        for (std::uint32_t y = 0; y < 3; ++y) EXPECT_NEAR(v.values[x][y], expected[x][y], 1e-4f) << x << ", " << y;
    EXPECT_EQ(v.getSetCount(), 2u);
}

}  // namespace
}  // namespace sv
