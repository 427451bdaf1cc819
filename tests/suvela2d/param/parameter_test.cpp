/*
 * Exercises the path from a parameter's value to its bound nodes: mapping the value into the range
 * 0 to 1, finding the grid cell and the offset within it, and merging queued offsets into the
 * value on update. Additive and multiplicative offsets wait in queues until update, which uses
 * them up, while a forced offset changes the value at once. Further cases edit the axis points and
 * check that the keypoint grids of the bindings keep the same shape and that set keypoints move
 * along with their axis point.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "bind/exception.hpp"
#include "suvela2d/core/nodes/node.hpp"
#include "suvela2d/core/param/binding.hpp"
#include "suvela2d/core/param/parameter.hpp"

namespace sv {
namespace {

using svmath::vec2;
using svmath::vec2u;

// mapValue scales each component by its own range: with -1 to 1, the value 0 gives (0 + 1) / 2 =
// 0.5 and 0.5 gives 1.5 / 2 = 0.75. With only the end points on each axis there is one cell, so
// the offset inside it equals the mapped value.
TEST(Parameter, FindOffsetLocatesCellAndOffset) {
    Parameter p("Head", true);
    p.min = vec2(-1, -1);
    p.max = vec2(1, 1);
    vec2u k;
    vec2 t;
    const vec2 m = p.mapValue(vec2(0, 0.5f));
    EXPECT_EQ(m, vec2(0.5f, 0.75f));
    p.findOffset(m, k, t);
    EXPECT_EQ(k, vec2u(0, 0));
    EXPECT_EQ(t, vec2(0.5f, 0.75f));

    // Outside the range: clamped to the border.
    p.findOffset(p.mapValue(vec2(7, -9)), k, t);
    // The upper border belongs to the last cell with offset 1. A cell index of 1 here would have
    // no right-hand keypoint to interpolate towards.
    EXPECT_EQ(k, vec2u(0, 0));
    EXPECT_EQ(t, vec2(1, 0));
}

TEST(Parameter, OneDimensionalAxisWithInnerPoint) {
    Parameter p("Blink", false);
    p.axisPoints[0] = {0.0f, 0.5f, 1.0f};
    vec2u k;
    vec2 t;
    p.findOffset(vec2(0.5f, 0), k, t);
    // A value exactly on an inner point belongs to the cell that starts there, with offset 0, and
    // not to the end of the cell before it.
    EXPECT_EQ(k, vec2u(1, 0));
    EXPECT_EQ(t.x, 0.0f);
    // The second axis has a single point and so no cell to divide by. The offset is NaN there, and
    // callers must not use t.y of a 1D parameter.
    EXPECT_TRUE(std::isnan(t.y));
    p.findOffset(vec2(1, 0), k, t);
    EXPECT_EQ(k, vec2u(1, 0));
    EXPECT_EQ(t.x, 1.0f);
    ASSERT_EQ(p.axisPoints[1].size(), 1u);  // a 1D grid is one row
}

// What one update makes of the queued offsets: (value + sum of additive) *
// average of the multiplicative entries.
struct MergeCase {
    const char* what;
    ParamMergeMode parameterMode;
    std::vector<std::pair<vec2, ParamMergeMode>> pushes;
    // Passed with each push of the case, whatever its mode.
    float weight;
    vec2 merged;
};

// Starts each case from the value (1, 2). Two additive pushes give 1 + 0.2 + 0.3 = 1.5 in x, and
// the factors 2 and 4 average to 3, not 8, which gives (3, 6). Passthrough is resolved through the
// parameter's own mode, once only, so a parameter that is itself Passthrough drops the push.
TEST(Parameter, MergeModes) {
    const MergeCase cases[] = {
        {"additive sums", ParamMergeMode::Additive, {{{0.2f, 0}, ParamMergeMode::Additive}, {{0.3f, 0}, ParamMergeMode::Additive}}, 1, {1.5f, 2}},
        {"weighted alone keeps the factor 1", ParamMergeMode::Additive, {{{2, 2}, ParamMergeMode::Weighted}}, 0.5f, {1, 2}},
        {"multiplicative averages", ParamMergeMode::Additive, {{{2, 2}, ParamMergeMode::Multiplicative}, {{4, 4}, ParamMergeMode::Multiplicative}}, 1, {3, 6}},
        {"forced replaces the value", ParamMergeMode::Additive, {{{5, 6}, ParamMergeMode::Forced}}, 1, {5, 6}},
        {"passthrough takes the parameter's mode", ParamMergeMode::Multiplicative, {{{2, 3}, ParamMergeMode::Passthrough}}, 1, {2, 6}},
        {"passthrough twice does nothing", ParamMergeMode::Passthrough, {{{2, 3}, ParamMergeMode::Passthrough}}, 1, {1, 2}},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.what);
        Parameter p("P", true);
        p.max = vec2(10, 10);
        p.value = vec2(1, 2);
        p.mergeMode = c.parameterMode;
        for (const auto& [offset, mode] : c.pushes) p.pushIOffset(offset, mode, c.weight);
        p.update();
        EXPECT_FLOAT_EQ(p.mergedValue.x, c.merged.x);
        EXPECT_FLOAT_EQ(p.mergedValue.y, c.merged.y);
        // The queues are empty again: the next frame is the plain value.
        p.value = vec2(1, 2);
        // The value had to be set again first, because a forced push overwrites it for good and
        // not just for one update.
        p.update();
        EXPECT_EQ(p.mergedValue, vec2(1, 2));
    }
}

TEST(Parameter, AxisOffsetsTouchOneComponent) {
    Parameter p("P", true);
    p.value = vec2(1, 2);
    p.pushIOffsetAxis(0, 0.2f, ParamMergeMode::Additive);
    p.pushIOffsetAxis(0, 0.3f, ParamMergeMode::Additive);
    p.pushIOffsetAxis(1, 3.0f, ParamMergeMode::Multiplicative);
    p.update();
    EXPECT_FLOAT_EQ(p.mergedValue.x, 1.5f);  // the y entry's filler 1 keeps x
    EXPECT_FLOAT_EQ(p.mergedValue.y, 6.0f);
    p.pushIOffsetAxis(1, 9.0f, ParamMergeMode::Forced);
    // Forced is written to the value straight away, without an update, and leaves the other
    // component at 1.
    EXPECT_EQ(p.value, vec2(1, 9));
}

TEST(Parameter, QueuesGrowByEightAndAreReused) {
    Parameter p("P", false);
    for (int i = 0; i < 9; ++i) p.pushIOffset(vec2(1, 0), ParamMergeMode::Additive);
    // The ninth push no longer fits into 8 entries, so the storage grows to 16. The number of live
    // entries is in count, not in the size of the vector.
    EXPECT_EQ(p.additive.offsets.size(), 16u);
    p.update();
    EXPECT_EQ(p.additive.count, 0);
    EXPECT_EQ(p.additive.offsets.size(), 16u);
}

TEST(Parameter, DisabledUpdateLeavesTargetsAlone) {
    Parameter p("P", false);
    auto node = svMakeNode<Node>();
    p.addBinding(p.createBinding(node.get(), "zSort"));
    auto* b = static_cast<ValueParameterBinding*>(p.bindings[0].get());
    // Keypoint (1, 0) lies at the value 1, so the parameter sits right on it and the node gets 4
    // without interpolation.
    b->setValue(vec2u(1, 0), 4.0f);
    p.value = vec2(1, 0);
    p.updatesEnabled = false;
    p.update();
    EXPECT_EQ(node->zSortOffset, 0.0f);
    p.updatesEnabled = true;
    p.update();
    EXPECT_EQ(node->zSortOffset, 4.0f);
}

TEST(Parameter, ClosestKeypointTakesTheLowerOfEqualDistances) {
    Parameter p("P", false);
    p.axisPoints[0] = {0.0f, 0.5f, 1.0f};
    // 0.25 is equally far from the points 0 and 0.5, and the lower index wins. 0.3 is 0.2 away
    // from 0.5 but 0.3 away from 0, so it goes to index 1.
    EXPECT_EQ(p.findClosestKeypoint(vec2(0.25f, 0)), vec2u(0, 0));
    EXPECT_EQ(p.findClosestKeypoint(vec2(0.3f, 0)), vec2u(1, 0));
}

TEST(Parameter, CreateBindingPicksTheKindAndTakesTheNodeId) {
    Parameter p("P", false);
    auto node = svMakeNode<Node>();
    auto value = p.createBinding(node.get(), "transform.t.x");
    auto deform = p.createBinding(node.get(), "deform");
    EXPECT_NE(dynamic_cast<ValueParameterBinding*>(value.get()), nullptr);
    EXPECT_NE(dynamic_cast<DeformationParameterBinding*>(deform.get()), nullptr);
    EXPECT_EQ(value->getNodeUUID(), node->uuid());
    // The keypoint at the value 0 is set to the node's rest value.
    EXPECT_TRUE(value->isSet(vec2u(0, 0)));
    // Passing false leaves all keypoints unset, which the tests below use to track a single set
    // keypoint.
    EXPECT_FALSE(p.createBinding(node.get(), "transform.t.x", false)->isSet(vec2u(0, 0)));
}

TEST(Parameter, DupCopiesAxesAndKeypointsButNotMergeMode) {
    Parameter p("Mouth", true);
    p.mergeMode = ParamMergeMode::Forced;
    p.insertAxisPoint(0, 0.25f);
    auto node = svMakeNode<Node>();
    auto* b = static_cast<ValueParameterBinding*>(p.addBinding(p.createBinding(node.get(), "zSort", false)));
    // The inserted point makes the first axis {0, 0.25, 1}, so (2, 1) is the far corner of a 3 by
    // 2 grid. It would be lost if the copy were made with the default 2 by 2 grid.
    b->setValue(vec2u(2, 1), 7.0f);
    const auto copy = p.dup();
    EXPECT_EQ(copy->name, "Mouth (Copy)");
    EXPECT_NE(copy->uuid, p.uuid);
    EXPECT_EQ(copy->mergeMode, ParamMergeMode::Additive);
    EXPECT_EQ(copy->axisPoints, p.axisPoints);
    ASSERT_EQ(copy->bindings.size(), 1u);
    auto* cb = static_cast<ValueParameterBinding*>(copy->bindings[0].get());
    EXPECT_EQ(cb->values, b->values);
    EXPECT_EQ(cb->isSet_, b->isSet_);
}

// Follows one set keypoint through a chain of edits, so the order of the steps matters. The grid
// is indexed by x first, then y.
TEST(Parameter, AxisEditsKeepBindingGridsInShape) {
    Parameter p("P", true);
    auto node = svMakeNode<Node>();
    auto* b = static_cast<ValueParameterBinding*>(p.addBinding(p.createBinding(node.get(), "zSort", false)));
    b->setValue(vec2u(1, 1), 2.0f);
    p.insertAxisPoint(0, -5.0f);  // never before the first point
    EXPECT_EQ(p.axisPoints[0], (std::vector<float>{0.0f, -5.0f, 1.0f}));
    // Takes out the point just inserted, which brings the set keypoint back from (2, 1) to (1, 1).
    p.deleteAxisPoint(0, 1);
    p.insertAxisPoint(1, 0.5f);
    ASSERT_EQ(b->values.size(), 2u);
    ASSERT_EQ(b->values[0].size(), 3u);
    EXPECT_TRUE(b->isSet(vec2u(1, 2)));  // the set keypoint moved up with its row
    p.reverseAxis(1);
    EXPECT_EQ(p.axisPoints[1], (std::vector<float>{0.0f, 0.5f, 1.0f}));
    // Reversing mirrors the positions, and 0, 0.5, 1 mirrors onto itself. Only the keypoints show
    // the change: index 2 becomes index 0.
    EXPECT_TRUE(b->isSet(vec2u(1, 0)));
    // Moving the point from 0 to 0.75 carries it past 0.5, so the axis is sorted again and the
    // keypoint goes with its point from index 0 to index 1.
    p.moveAxisPoint(1, 0, 0.75f);
    EXPECT_EQ(p.axisPoints[1], (std::vector<float>{0.5f, 0.75f, 1.0f}));
    EXPECT_TRUE(b->isSet(vec2u(1, 1)));
}

TEST(Parameter, RefusesAxesOtherThanZeroAndOne) {
    Parameter p("P", true);
    EXPECT_THROW(p.axisPointCount(2), bind::Exception);
    EXPECT_THROW(p.insertAxisPoint(2, 0.5f), bind::Exception);
    EXPECT_THROW(p.deleteAxisPoint(3, 0), bind::Exception);
    EXPECT_THROW(p.reverseAxis(7), bind::Exception);
    EXPECT_THROW(p.pushIOffsetAxis(-1, 1.0f, ParamMergeMode::Additive), bind::Exception);
    EXPECT_THROW(p.getClosestAxisPointIndex(2, 0.5f), bind::Exception);
    // Each axis has two points here, so the keypoint index 2 is one past the end.
    EXPECT_THROW(p.getKeypointOffset(vec2u(2, 0)), bind::Exception);
    EXPECT_THROW(p.deleteAxisPoint(0, 5), bind::Exception);
    p.deleteAxisPoint(1, 0);
    EXPECT_THROW(p.deleteAxisPoint(1, 0), bind::Exception);  // an axis keeps a point
}

// Lower-casing covers letters outside ASCII as well; a bytewise tolower would leave Ö and Ω as
// they are.
TEST(Parameter, IndexableNameIsLowerCase) {
    Parameter p("Mund ÖFFNEN Ω", false);
    EXPECT_EQ(p.indexableName, "mund öffnen ω");
}

}  // namespace
}  // namespace sv
