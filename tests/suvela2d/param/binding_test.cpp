/*
 * Checks how a parameter turns its position into values for the nodes bound to it, and how it is
 * stored. A binding holds a grid of values indexed [x][y] along the parameter's axis points, with
 * a grid of flags beside it that tells the keypoints set by hand from those filled in. The tests
 * first interpolate inside complete grids, then fill, mirror, move and copy keypoints, and last
 * write and read whole parameters, including records that have to be refused. Bindings point to
 * their parameter and node without owning them, so the tests create those first and let them go
 * last.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "bind/exception.hpp"
#include "suvela2d/core/nodes/node.hpp"
#include "suvela2d/core/param/binding.hpp"
#include "suvela2d/core/param/parameter.hpp"
#include "suvela2d/fmt/json.hpp"
#include "svmath/interpolate.hpp"

namespace sv {
namespace {

using svmath::vec2;
using svmath::vec2u;

// A parameter with one value binding on a node's "zSort" (added to the node's
// depth offset), the grid filled column by column from `grid`.
struct Rig {
    // Declared before the parameter and therefore destroyed after it, since the parameter's
    // binding keeps a plain pointer to this node.
    std::unique_ptr<Node> node = svMakeNode<Node>();
    Parameter param;
    ValueParameterBinding* binding = nullptr;

    Rig(bool is2D, std::vector<float> xs, std::vector<float> ys, const std::vector<std::vector<float>>& grid,
        InterpolateMode mode)
        : param("P", is2D) {
        // The axes have to be final before the binding is created, because createBinding() sizes
        // the grids from them. A one-dimensional parameter keeps its single y point, so its
        // columns have one entry.
        param.axisPoints[0] = std::move(xs);
        if (is2D) param.axisPoints[1] = std::move(ys);
        binding = static_cast<ValueParameterBinding*>(param.addBinding(param.createBinding(node.get(), "zSort", false)));
        binding->interpolateMode(mode);
        // Assigned directly and not through setValue(), so no filling runs and the grid is used
        // exactly as given, even when its shape does not fit.
        binding->values = grid;
        // Marks every keypoint as set. The columns keep the size they were created with, whatever
        // the shape of the grid above.
        for (auto& column : binding->isSet_) column.assign(column.size(), true);
    }
    // The bound value at a normalised parameter value.
    float at(vec2 n) {
        // The binding adds to the offset, so it has to go back to 0 first; otherwise a second call
        // would return the sum of both.
        node->beginUpdate();
        param.normalizedValue(n);
        param.update();
        return node->zSortOffset;
    }
};

struct InterpCase {
    const char* what;
    bool is2D;
    std::vector<float> xs, ys;
    std::vector<std::vector<float>> grid;
    InterpolateMode mode;
    // The position is normalised, 0 to 1 along each axis, and not in the parameter's own range. In
    // one dimension y is ignored.
    vec2 at;
    float expected;
};

TEST(ValueBinding, InterpolationTable) {
    const std::vector<float> two{0, 1}, four{0, 1.0f / 3, 2.0f / 3, 1};
    // The square grid is the plane 2x + y, so results are easy to check: (0.25, 0.5) gives 0.5 +
    // 0.5 = 1, and the centre gives 1.5. The steps are uneven on purpose of the cubic cases, since
    // on a straight line a cubic and a linear result would agree.
    const std::vector<std::vector<float>> square{{0, 1}, {2, 3}}, line{{0}, {10}}, steps{{0}, {10}, {20}, {40}};
    const InterpCase cases[] = {
        {"2D linear", true, two, two, square, InterpolateMode::Linear, {0.25f, 0.5f}, 1.0f},
        {"2D nearest rounds half up", true, two, two, square, InterpolateMode::Nearest, {0.5f, 0.5f}, 3.0f},
        {"2D nearest below half", true, two, two, square, InterpolateMode::Nearest, {0.49f, 0.49f}, 0.0f},
        {"1D linear", false, two, {}, line, InterpolateMode::Linear, {0.3f, 0}, 3.0f},
        {"1D nearest at half takes the next column", false, two, {}, line, InterpolateMode::Nearest, {0.5f, 0}, 10.0f},
        {"1D nearest just below half", false, two, {}, line, InterpolateMode::Nearest, {0.4999f, 0}, 0.0f},
        {"1D stepped takes the keypoint value", false, two, {}, line, InterpolateMode::Stepped, {0.9f, 0}, 0.0f},
        {"1D bezier falls back to linear", false, two, {}, line, InterpolateMode::Bezier, {0.3f, 0}, 3.0f},
        {"1D cubic, first segment repeats v0", false, four, {}, steps, InterpolateMode::Cubic, {1.0f / 6, 0},
         svmath::cubic(0.0f, 0.0f, 10.0f, 20.0f, 0.5f)},
        {"1D cubic, last segment repeats the last", false, four, {}, steps, InterpolateMode::Cubic, {5.0f / 6, 0},
         svmath::cubic(10.0f, 20.0f, 40.0f, 40.0f, 0.5f)},
        {"2D cubic on a plane is the plane", true, two, two, square, InterpolateMode::Cubic, {0.5f, 0.5f}, 1.5f},
    };
    for (const InterpCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new rig for each case, so no grid or mode carries over from the one before.
        Rig rig(c.is2D, c.xs, c.ys, c.grid, c.mode);
        EXPECT_NEAR(rig.at(c.at), c.expected, 1e-5f);
    }
}

// With one axis point there is no next column to blend with. A position of 0.7 has to fall back to
// column 0 in both modes instead of reading column 1.
TEST(ValueBinding, SinglePointAxisReadsItsOnlyColumn) {
    Rig rig(false, {0}, {}, {{4}}, InterpolateMode::Linear);
    EXPECT_EQ(rig.at({0.7f, 0}), 4.0f);
    rig.binding->interpolateMode(InterpolateMode::Cubic);
    EXPECT_EQ(rig.at({0.7f, 0}), 4.0f);
}

TEST(ValueBinding, GridThatLostItsShapeIsNeverReadOutOfBounds) {
    Rig rig(true, {0, 1}, {0, 1}, {{1, 1}, {1, 1}}, InterpolateMode::Cubic);
    rig.binding->values = {{5}};  // one entry for a 2 by 2 parameter
    // The position asks for the far corner [1][1], which this grid lacks. The index is held to
    // what exists, and the single 5 is found.
    EXPECT_EQ(rig.at({1, 1}), 5.0f);
    rig.binding->values.clear();
    rig.at({1, 1});  // nothing to apply, nothing read
}

// --- Filling unset keypoints ----------------------------------------------------

std::unique_ptr<Parameter> parameter1D(std::vector<float> xs) {
    auto p = std::make_unique<Parameter>("P", false);
    p->axisPoints[0] = std::move(xs);
    return p;
}

// setValue() fills the unset keypoints anew after each call. In the second case the first call
// spreads 0 over all three, and the second one puts the middle at 0 + (10 - 0) · 0.5 = 5. The
// middle is not carried along as a set value, or it would have stayed at 0.
TEST(ReInterpolate, OneDimensionalFills) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::uint32_t, float>> set;
        std::vector<std::vector<float>> filled;
    } cases[] = {
        {"the only set keypoint is extended", {{1, 5.0f}}, {{5}, {5}, {5}}},
        {"a gap between set keypoints is interpolated", {{0, 0.0f}, {2, 10.0f}}, {{0}, {5}, {10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = parameter1D({0, 0.5f, 1});
        auto node = svMakeNode<Node>();
        auto b = p->createBinding(node.get(), "zSort", false);
        auto& v = static_cast<ValueParameterBinding&>(*b);
        for (const auto& [x, value] : c.set) v.setValue(vec2u(x, 0), value);
        EXPECT_EQ(v.values, c.filled);
        // Filled keypoints do not count as set, so a later change is free to recompute them.
        EXPECT_EQ(v.getSetCount(), c.set.size());
    }
}

// When three corners of a cell are set, the fourth continues the plane through them: 1 + 2 - 0 =
// 3. The grids are assigned directly here, so reInterpolate() has to be called by hand.
TEST(ReInterpolate, CornerRuleAndClearingTheLastSetKeypoint) {
    Parameter p("P", true);
    auto node = svMakeNode<Node>();
    auto b = p.createBinding(node.get(), "zSort", false);
    auto& v = static_cast<ValueParameterBinding&>(*b);
    v.values = {{0, 2}, {1, 0}};
    v.isSet_ = {{true, true}, {true, false}};
    v.reInterpolate();
    EXPECT_EQ(v.values[1][1], 3.0f);

    // Each unset() fills again from what is left. After the last one there is nothing to extend
    // from, so the grid takes the value the node itself has for this property.
    for (std::uint32_t x = 0; x < 2; ++x)
        for (std::uint32_t y = 0; y < 2; ++y) v.unset(vec2u(x, y));
    EXPECT_EQ(v.values, (std::vector<std::vector<float>>{{0, 0}, {0, 0}}));  // the node's rest depth
    EXPECT_EQ(v.getSetCount(), 0u);
}

TEST(ReInterpolate, FillsA2DGridFromOneRow) {
    Parameter p("P", true);
    p.axisPoints[0] = {0, 0.5f, 1};
    p.axisPoints[1] = {0, 0.5f, 1};
    auto node = svMakeNode<Node>();
    auto b = p.createBinding(node.get(), "zSort", false);
    auto& v = static_cast<ValueParameterBinding&>(*b);
    // Only the middle row gets values. Between 1 at x = 0 and 3 at x = 2 the middle column becomes
    // 2, and the rows above and below, having nothing of their own, copy that row.
    v.setValue(vec2u(0, 1), 1.0f);
    v.setValue(vec2u(2, 1), 3.0f);
    for (std::uint32_t y = 0; y < 3; ++y) EXPECT_EQ(v.values[1][y], 2.0f) << y;  // across, then extended up and down
    EXPECT_EQ(v.values[0][0], 1.0f);
    EXPECT_EQ(v.values[2][2], 3.0f);
}

TEST(ValueBinding, ExtrapolateMirrorsAcrossTheAxis) {
    Parameter p("P", false);
    // A range from -1 to 1 puts the two keypoints at opposite sides of zero, which makes them
    // mirror images of each other.
    p.min = vec2(-1, 0);
    auto node = svMakeNode<Node>();
    auto b = p.createBinding(node.get(), "transform.t.x", false);
    auto& v = static_cast<ValueParameterBinding&>(*b);
    // The source of the mirroring. A translation along x changes its sign when mirrored across the
    // x axis of the parameter, so 5 at +1 becomes -5 at -1.
    v.setValue(vec2u(1, 0), 5.0f);
    v.unset(vec2u(0, 0));
    v.extrapolateValueAt(vec2u(0, 0), 0);
    EXPECT_EQ(v.values[0][0], -5.0f);
    // Axis numbers out of range are refused with an exception, on either side: 2 here and -2 in
    // the next line.
    EXPECT_THROW(v.extrapolateValueAt(vec2u(0, 0), 2), bind::Exception);
    EXPECT_THROW(v.scaleValueAt(vec2u(0, 0), -2, 1.0f), bind::Exception);
}

// Moving position 0 of the y axis to position 2 takes values and flags along together. If just the
// values moved, the 9 would land on a keypoint marked as unset and be overwritten by the next
// filling.
TEST(ValueBinding, MoveKeypointsKeepsFlagsWithValues) {
    Parameter p("P", true);
    p.axisPoints[1] = {0, 0.5f, 1};
    auto node = svMakeNode<Node>();
    auto b = p.createBinding(node.get(), "zSort", false);
    auto& v = static_cast<ValueParameterBinding&>(*b);
    v.setValue(vec2u(0, 0), 9.0f);
    v.setValue(vec2u(1, 2), 1.0f);
    v.moveKeypoints(1, 0, 2);
    EXPECT_TRUE(v.isSet(vec2u(0, 2)));
    EXPECT_EQ(v.getValue(vec2u(0, 2)), 9.0f);
    EXPECT_FALSE(v.isSet(vec2u(0, 0)));
    EXPECT_THROW(v.moveKeypoints(2, 0, 1), bind::Exception);
    // The x axis has two points, so index 2 is one past the end and is reported instead of read.
    EXPECT_THROW(v.getValue(vec2u(2, 0)), bind::Exception);
}

// Two value bindings may exchange keypoints even when they drive different properties, as depth
// and y translation do here. What matters is that both hold single numbers; a deformation holds a
// list of offsets and cannot take one.
TEST(Binding, CopyAndSwapNeedTheSameKind) {
    Parameter p("P", false);
    auto node = svMakeNode<Node>();
    auto value = p.createBinding(node.get(), "zSort", false);
    auto other = p.createBinding(node.get(), "transform.t.y", false);
    auto deform = p.createBinding(node.get(), "deform", false);
    static_cast<ValueParameterBinding&>(*value).setValue(vec2u(1, 0), 3.0f);
    value->copyKeypointToBinding(vec2u(1, 0), *other, vec2u(0, 0));
    EXPECT_EQ(static_cast<ValueParameterBinding&>(*other).getValue(vec2u(0, 0)), 3.0f);
    // A swap exchanges the flags as well: the set keypoint moves to the other binding and its
    // unset one comes back, where a copy would have left the source as it was.
    value->swapKeypointWithBinding(vec2u(1, 0), *other, vec2u(1, 0));
    EXPECT_FALSE(value->isSet(vec2u(1, 0)));
    EXPECT_TRUE(other->isSet(vec2u(1, 0)));
    EXPECT_THROW(value->copyKeypointToBinding(vec2u(0, 0), *deform, vec2u(0, 0)), bind::Exception);
    EXPECT_THROW(value->swapKeypointWithBinding(vec2u(0, 0), *deform, vec2u(0, 0)), bind::Exception);
}

// A deformation binding interpolates each offset component as a value
// binding interpolates the same numbers, in every mode.
TEST(DeformationBinding, InterpolatesEachComponentLikeAValue) {
    Parameter p("P", true);
    // The points are unevenly spaced, so an interpolation that ignored the distance between
    // keypoints would give other results.
    p.axisPoints[0] = {0, 0.4f, 1};
    p.axisPoints[1] = {0, 0.5f, 1};
    auto node = svMakeNode<Node>();
    auto deformation = p.createBinding(node.get(), "deform", false);
    auto value = p.createBinding(node.get(), "zSort", false);
    auto& d = static_cast<DeformationParameterBinding&>(*deformation);
    auto& v = static_cast<ValueParameterBinding&>(*value);
    for (std::uint32_t x = 0; x < 3; ++x)
        for (std::uint32_t y = 0; y < 3; ++y) {
            // The y² bends the grid, so the modes give different numbers and a mix-up between them
            // would show. For x = 2, y = 1 this is 6 + 1 - 2.5 = 4.5.
            const float f = float(x * 3 + y * y) - 2.5f;
            // The components are multiples of the same number, so one value binding can predict
            // them. The factors -2 and 0.5 are powers of two and scale a float without adding
            // rounding of their own.
            d.values[x][y] = Deformation({vec2(f, -2 * f), vec2(0.5f * f, 1)});
            v.values[x][y] = f;
        }
    for (const InterpolateMode mode : {InterpolateMode::Nearest, InterpolateMode::Linear, InterpolateMode::Stepped,
                                       InterpolateMode::Cubic, InterpolateMode::Bezier}) {
        d.interpolateMode(mode);
        v.interpolateMode(mode);
        // These cover the inside of two different cells, a point exactly on a keypoint, and the
        // upper end of both axes, beyond which there is no further keypoint.
        for (const vec2 at : {vec2(0.1f, 0.7f), vec2(0.4f, 0.5f), vec2(0.93f, 0.26f), vec2(1, 1)}) {
            SCOPED_TRACE(std::string(enumName(mode)) + " at " + std::to_string(at.x) + ", " + std::to_string(at.y));
            vec2u k;
            vec2 t;
            // Splits the position into the index of the cell's lower keypoint and the fraction
            // inside the cell. For (0.1, 0.7) that is k = (0, 1) and t = (0.25, 0.4), as 0.1 / 0.4
            // = 0.25 and 0.2 / 0.5 = 0.4.
            p.findOffset(at, k, t);
            const Deformation got = d.interpolate(k, t);
            const float expected = v.interpolate(k, t);
            // Stops the test on a wrong size, because both elements are indexed below.
            ASSERT_EQ(got.vertexDeltas.size(), 2u);
            EXPECT_FLOAT_EQ(got.vertexDeltas[0].x, expected);
            EXPECT_FLOAT_EQ(got.vertexDeltas[0].y, -2 * expected);
            EXPECT_FLOAT_EQ(got.vertexDeltas[1].x, 0.5f * expected);
        }
    }
}

TEST(DeformationBinding, RefusesAnotherPropertyName) {
    Parameter p("P", false);
    auto node = svMakeNode<Node>();
    // Construction accepts the name; the refusal comes on applying, when a deformation would have
    // to go into a property that holds a single number.
    DeformationParameterBinding b(p, node.get(), "transform.t.x");
    EXPECT_THROW(b.applyToTarget(Deformation()), bind::Exception);
}

// --- Records ------------------------------------------------------------------------

std::string write(const Parameter& p) {
    std::string out;
    JsonWriter w(out);
    p.serialize(w);
    // Finishes the output before the string is returned; the writer may still be holding text back
    // until then.
    w.flush();
    return out;
}

// Reads the record without a puppet, so bindings know their node by uuid alone and have no node to
// act on.
std::shared_ptr<Parameter> read(const std::string& text) {
    const JsonDocument doc = JsonDocument::parse(text);
    return svReadParameter(doc.root());
}

// Compares text with text, which catches any float that does not survive printing and parsing. The
// values are chosen to strain that: a negative zero, one close to the largest float, and some very
// small and very large offsets.
TEST(ParameterRecord, RoundTripIsByteIdentical) {
    Parameter p("Eye Open", true);
    p.min = vec2(-1, 0);
    p.max = vec2(1, 2.5f);
    p.defaults = vec2(0.25f, -0.0f);
    p.mergeMode = ParamMergeMode::Weighted;
    // Has to happen before the bindings are made, so that their grids get three columns. The
    // indices and grids below rely on that shape of 3 by 2.
    p.insertAxisPoint(0, 0.3f);
    auto node = svMakeNode<Node>();
    auto* value = static_cast<ValueParameterBinding*>(p.addBinding(p.createBinding(node.get(), "transform.r.z", false)));
    value->setValue(vec2u(2, 1), 3.4e38f);
    value->setValue(vec2u(0, 0), -0.125f);
    value->interpolateMode(InterpolateMode::Cubic);
    auto* deform = static_cast<DeformationParameterBinding*>(p.addBinding(p.createBinding(node.get(), "deform", false)));
    deform->values = {{Deformation({{1, 2}}), Deformation({{0.1f, -3}})},
                      {Deformation({{5, 6}}), Deformation({{7, 8}})},
                      {Deformation({{-1, -2}}), Deformation({{1e-7f, 3e9f}})}};
    // Some keypoints stay unset, so the flags have to come back as they were and not as all true.
    deform->isSet_ = {{true, false}, {false, true}, {true, true}};

    const std::string first = write(p);
    const auto back = read(first);
    EXPECT_EQ(write(*back), first);
    ASSERT_EQ(back->bindings.size(), 2u);
    EXPECT_NE(dynamic_cast<DeformationParameterBinding*>(back->bindings[1].get()), nullptr);
    // The node itself is not looked up here, but its uuid is kept, so writing again gives the same
    // reference.
    EXPECT_EQ(back->bindings[0]->getNodeUUID(), node->uuid());
    EXPECT_EQ(back->bindings[0]->interpolateMode(), InterpolateMode::Cubic);
    EXPECT_NE(first.find("\"merge_mode\":\"Weighted\""), std::string::npos);
}

TEST(ParameterRecord, ReadingDefaultsAndSkips) {
    // No "axis_points" are given, so the default of two points on each axis applies, and the
    // second binding's 2 by 2 grid fits although the parameter is one-dimensional.
    const auto p = read(
        R"({"uuid":7,"name":"A","is_vec2":false,"bindings":[{"node":1,"values":[[0],[1]]},)"
        R"({"node":1,"param_name":"zSort","values":[[0,0],[1,1]],"isSet":[[true,true],[true,true]]}]})");
    EXPECT_EQ(p->uuid, 7u);
    ASSERT_EQ(p->bindings.size(), 1u);  // the element without "param_name" is skipped
    EXPECT_EQ(p->bindings[0]->interpolateMode(), InterpolateMode::Linear);
    // A member that does not read keeps its value.
    const auto q = read(R"({"uuid":"x","name":5,"min":[1,"y"]})");
    EXPECT_EQ(q->uuid, 0u);
    EXPECT_EQ(q->name, "");
    // The list is read element by element: x takes the 1, and y keeps its default 0 because "y" is
    // not a number.
    EXPECT_EQ(q->min, vec2(1, 0));
}

// Records whose grids or axes later code could not index.
TEST(ParameterRecord, RefusesGridsAndAxesThatDoNotFit) {
    const std::string head = R"({"uuid":1,"name":"Brow",)";
    // Flags that fit the default axes of two points each, for the cases in which the values alone
    // are meant to be at fault.
    const std::string okSet = R"("isSet":[[true,true],[true,true]])";
    // The counts are checked before anything is interpolated, so a grid of the wrong shape is
    // reported by binding and parameter name. An x axis needs at least two points; a y axis needs
    // one, or two when the parameter is two-dimensional. A null list counts as 0 points. A missing
    // "values" fails as a wrong x count.
    struct Case {
        std::string body;
        const char* message;
    } cases[] = {
        {R"("bindings":[{"node":1,"param_name":"zSort","values":[[0,0],[0,0],[0,0]],)" + okSet + "}]",
         "Mismatched X value count in binding 'zSort' of parameter 'Brow'"},
        {R"("bindings":[{"node":1,"param_name":"zSort","values":[[0,0],[0]],)" + okSet + "}]",
         "Mismatched Y value count in binding 'zSort' of parameter 'Brow'"},
        {R"("bindings":[{"node":1,"param_name":"zSort","values":[[0,0],[0,0]],"isSet":[[true,true]]}])",
         "Mismatched X isSet_ count in binding 'zSort' of parameter 'Brow'"},
        {R"("bindings":[{"node":1,"param_name":"deform","values":[[[],[]],[[],[]]],"isSet":[[true],[true,true]]}])",
         "Mismatched Y isSet_ count in binding 'deform' of parameter 'Brow'"},
        {R"("bindings":[{"node":1,"param_name":"zSort"}])", "Mismatched X value count in binding 'zSort' of parameter 'Brow'"},
        {R"("axis_points":[[0,1]])", "Parameter 'Brow' has 1 axis point lists; it needs 2"},
        {R"("axis_points":[[0],[0,1]])", "Parameter 'Brow' has 1 points on its x axis; it needs at least 2"},
        {R"("is_vec2":true,"axis_points":[[0,1],[0.5]])", "Parameter 'Brow' has 1 points on its y axis; it needs at least 2"},
        {R"("axis_points":[[0,1],null])", "Parameter 'Brow' has 0 points on its y axis; it needs at least 1"},
        {R"("merge_mode":"Sideways")", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        std::string text = head + c.body + "}";
        // Caught by hand and not with EXPECT_THROW, because the wording is compared too.
        try {
            (void)read(text);
            // Reached only when nothing was thrown, that is, when a bad record was accepted.
            ADD_FAILURE() << "read";
        } catch (const JsonException& e) {
            // A null message marks the enum case, where just the part naming the refused string is
            // looked for.
            if (c.message) {
                EXPECT_EQ(std::string(e.what()), c.message);
            } else {
                EXPECT_NE(std::string(e.what()).find("Unable to deserialize string 'Sideways'"), std::string::npos);
            }
        }
    }
}

TEST(ParameterFactory, RefusesToReadWithoutOne) {
    const JsonDocument doc = JsonDocument::parse("{}");
    // The factory is shared by the whole process. It is set again below, so that later tests which
    // read puppets still find one.
    svParameterSetFactory(nullptr);
    EXPECT_THROW((void)svParameterCreate(doc.root()), bind::Exception);
    svParameterSetFactory(svReadParameter);
    // An empty object is enough for a parameter, as members that are missing keep their defaults.
    EXPECT_NE(svParameterCreate(doc.root()), nullptr);
}

}  // namespace
}  // namespace sv
