// The Shapes node: its per-frame blend of shape keys and its node step.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "suvela2d/core/nodes/shapes.hpp"

namespace {

using sv::ShapeNode;
using sv::Shapes;
using svmath::vec2;

// The expected weights fit 1.5 - distance / 1.5: distance 0 gives 1.5, 1.5 gives 0.5, and 3 gives
// -0.5. With two keys weighing 1.5 and 0.5 the sum 2 exceeds 1, so each is divided by the count 2.
// That leaves 0.75 and 0.25, and vertex 0 moves by (0.75 * 1, 0.25 * 2) = (0.75, 0.5). The second
// key has one offset only, so the other vertices get nothing from it.
TEST(Shapes, KeysWeighByDistanceAndAreSharedOutWhenTheyOverlap) {
    struct Case {
        const char* what;
        std::vector<ShapeNode> keys;
        vec2 selector;
        std::vector<vec2> expected;  // three vertices
    };
    const std::vector<vec2> unitX = {vec2(1, 0), vec2(1, 0), vec2(1, 0)};
    const Case cases[] = {
        {"one key under the selector: weight 1.5, more than 1, divided by one key", {{vec2(0, 0), unitX}},
         vec2(0, 0), {vec2(1.5f, 0), vec2(1.5f, 0), vec2(1.5f, 0)}},
        {"one key 1.5 away: weight 0.5", {{vec2(3, 4), unitX}}, vec2(3, 2.5f),
         {vec2(0.5f, 0), vec2(0.5f, 0), vec2(0.5f, 0)}},
        {"a far key weighs negatively", {{vec2(0, 3), unitX}}, vec2(0, 0),
         {vec2(-0.5f, 0), vec2(-0.5f, 0), vec2(-0.5f, 0)}},
        {"two keys summing over 1 are divided by the count, not the sum",
         {{vec2(0, 0), unitX}, {vec2(0, 1.5f), {vec2(0, 2)}}}, vec2(0, 0),
         {vec2(0.75f, 0.5f), vec2(0.75f, 0), vec2(0.75f, 0)}},
        {"a key without offsets adds nothing", {{vec2(0, 0), {}}}, vec2(0, 0), {vec2(0, 0), vec2(0, 0), vec2(0, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from 9 shows that blend overwrites the output: adding to it, or skipping
        // vertices without offsets, would leave the 9 visible.
        std::vector<vec2> out(3, vec2(9, 9));
        Shapes::blend(c.keys, c.selector, out);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(out[i].x, c.expected[i].x) << i;
            EXPECT_FLOAT_EQ(out[i].y, c.expected[i].y) << i;
        }
    }
}

TEST(Shapes, UpdateBlendsEachDrawableAndRunsTheNodeStep) {
    Shapes shapes;
    EXPECT_EQ(shapes.typeId(), "Shapes");
    EXPECT_TRUE(std::isnan(shapes.selectorPoint.x) && std::isnan(shapes.selectorPoint.y));
    const auto* drawable = reinterpret_cast<const sv::Drawable*>(&shapes);  // only a key here, never used
    // The two offsets also set the size of the blended list checked below.
    shapes.shapeKeys[drawable] = {{vec2(0, 0), {vec2(2, 0), vec2(0, 2)}}};
    shapes.selectorPoint = vec2(0, 0);

    sv::Node* child = sv::svMakeChild<sv::Node>(shapes);
    int childRuns = 0;
    // The hook changes nothing and returns an empty result; it only counts how often the update
    // reaches the child.
    child->preProcessHook = [&](std::span<const vec2>, std::span<vec2>, const svmath::mat4&) {
        ++childRuns;
        return sv::NodeFilterResult{};
    };
    shapes.beginUpdate();
    shapes.update();
    EXPECT_EQ(childRuns, 1) << "the children below a Shapes node update";
    ASSERT_EQ(shapes.shapeOffsets().count(drawable), 1u);
    const std::vector<vec2>& out = shapes.shapeOffsets().at(drawable);
    ASSERT_EQ(out.size(), 2u);
    // The selector sits on the key, so the weight is 1.5 and the offset (2, 0) becomes (3, 0).
    EXPECT_EQ(out[0], vec2(3, 0));
    EXPECT_EQ(out[1], vec2(0, 3));
}

}  // namespace
