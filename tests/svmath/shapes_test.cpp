/*
 * Checks rectangles, axis-aligned boxes and planes by building small shapes and comparing what
 * their methods return with values worked out by hand. Exact equality is enough because the finite
 * inputs are small whole numbers or halves, which float holds exactly. NaN results go through
 * std::isnan or isFinite() instead, since NaN is equal to nothing, itself included. The tests
 * share only the constant kNaN, so they can run in any order.
 */
#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

#include "test_util.hpp"

using namespace svmath;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// --- Rectangles ---------------------------------------------------------------

static_assert(sizeof(rect) == 4 * sizeof(float) && std::is_trivially_copyable_v<rect>);

TEST(Rect, EdgesCentreAndUvs) {
    const rect r(10, 20, 30, 40);
    EXPECT_EQ(r.left(), 10);
    EXPECT_EQ(r.right(), 40);
    EXPECT_EQ(r.top(), 20);
    EXPECT_EQ(r.bottom(), 60);
    // The centre is the corner plus half the size: 10 + 30/2 = 25 and 20 + 40/2 = 40.
    EXPECT_EQ(r.center(), vec2(25, 40));
    EXPECT_EQ(r.corner(), vec2(10, 20));
    EXPECT_EQ(r.dimensions(), vec2(30, 40));
    // uvs() turns the size into a second corner: left 10, top 20, right 10 + 30 = 40, bottom 20 +
    // 40 = 60.
    EXPECT_EQ(r.uvs(), vec4(10, 20, 40, 60));
    EXPECT_EQ(r.ptr()[2], 30);
}

TEST(Rect, DefaultIdentityAndDoubleRect) {
    const rect unset;
    EXPECT_TRUE(std::isnan(unset.x) && std::isnan(unset.y) && std::isnan(unset.width) && std::isnan(unset.height));
    const rect id = rect::identity();
    EXPECT_EQ(vec4(id.x, id.y, id.width, id.height), vec4(0, 0, 0, 0));
    const rectd d(0.5, 1, 2, 4);
    static_assert(std::is_same_v<decltype(d.center()), vec2d>);
    static_assert(std::is_same_v<decltype(d.uvs()), vec4d>);
    EXPECT_EQ(d.center(), vec2d(1.5, 3));
    // Negative sizes are kept as they are.
    EXPECT_EQ(rect(5, 5, -2, -3).uvs(), vec4(5, 5, 3, 2));
}

// --- Boxes ---------------------------------------------------------------------

TEST(AABB, FromPoints) {
    // With no points there is no bound to start from; the result is the zero box, not a NaN or
    // inside-out one.
    EXPECT_EQ(AABB2::fromPoints({}), AABB2(vec2(0, 0), vec2(0, 0)));
    EXPECT_EQ(AABB2::fromPoints({vec2(1, 5), vec2(3, -2)}), AABB2(vec2(1, -2), vec2(3, 5)));
    const std::vector<vec3> points = {vec3(1, 1, 1), vec3(-1, 2, 0), vec3(0, -3, 5)};
    EXPECT_EQ(AABB3::fromPoints(points), AABB3(vec3(-1, -3, 0), vec3(1, 2, 5)));
    // A NaN coordinate never replaces a bound ...
    EXPECT_EQ(AABB2::fromPoints({vec2(1, 1), vec2(kNaN, 4)}), AABB2(vec2(1, 1), vec2(1, 4)));
    // ... and a NaN bound is never replaced.
    const AABB2 nanFirst = AABB2::fromPoints({vec2(kNaN, 0), vec2(5, 1)});
    // The axes are independent: x keeps the NaN of the first point while y still grows from 0 to
    // 1.
    EXPECT_TRUE(std::isnan(nanFirst.min.x) && std::isnan(nanFirst.max.x));
    EXPECT_EQ(nanFirst.max.y, 1);
}

TEST(AABB, Expand) {
    AABB2 box(vec2(0, 0), vec2(1, 1));
    box.expand(vec2(2, -1));
    EXPECT_EQ(box, AABB2(vec2(0, -1), vec2(2, 1)));
    // Expanding by a box takes the smaller min and the larger max on each axis: min.y stays -1
    // against 0, max.y grows from 1 to 4.
    box.expand(AABB2(vec2(-3, 0), vec2(0, 4)));
    EXPECT_EQ(box, AABB2(vec2(-3, -1), vec2(2, 4)));
    box.expand(vec2(0, 0));  // inside: unchanged
    EXPECT_EQ(box, AABB2(vec2(-3, -1), vec2(2, 4)));
}

TEST(AABB, Intersects) {
    struct Case {
        const char* name;
        AABB2 a, b;
        bool expected;
    };
    // Touching does not count as overlap. In the shared edge case a.max.x and b.min.x are both 1
    // and the answer is false, so the comparison has to be strict.
    const Case cases[] = {
        {"overlap", {vec2(0, 0), vec2(2, 2)}, {vec2(1, 1), vec2(3, 3)}, true},
        {"contained", {vec2(0, 0), vec2(4, 4)}, {vec2(1, 1), vec2(2, 2)}, true},
        {"shared edge", {vec2(0, 0), vec2(1, 1)}, {vec2(1, 0), vec2(2, 1)}, false},
        {"shared corner", {vec2(0, 0), vec2(1, 1)}, {vec2(1, 1), vec2(2, 2)}, false},
        {"apart on y only", {vec2(0, 0), vec2(1, 1)}, {vec2(0, 2), vec2(1, 3)}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.intersects(c.b), c.expected) << c.name;
        EXPECT_EQ(c.b.intersects(c.a), c.expected) << c.name;
    }
}

TEST(AABB, ExtentCentreArea) {
    const AABB3 box(vec3(0, 0, 0), vec3(1, 2, 3));
    EXPECT_EQ(box.extent(), vec3(1, 2, 3));
    EXPECT_EQ(box.halfExtent(), vec3(0.5f, 1, 1.5f));
    EXPECT_EQ(box.center(), vec3(0.5f, 1, 1.5f));
    // In three dimensions area() is the whole surface: 2 * (1*2 + 2*3 + 1*3) = 22. In two it is
    // width times height, 3 * 2 = 6.
    EXPECT_EQ(box.area(), 22.0L);
    EXPECT_EQ(AABB2(vec2(1, 1), vec2(4, 3)).area(), 6.0L);
    // Reversed corners stay reversed.
    EXPECT_EQ(AABB2(vec2(2, 2), vec2(0, 0)).extent(), vec2(-2, -2));
}

TEST(AABB, VerticesXFastestThenYThenZ) {
    const std::vector<vec2> v2 = AABB2(vec2(0, 0), vec2(1, 2)).vertices();
    const std::vector<vec2> e2 = {vec2(0, 0), vec2(1, 0), vec2(0, 2), vec2(1, 2)};
    EXPECT_EQ(v2, e2);
    const std::vector<vec3> v3 = AABB3(vec3(0, 0, 0), vec3(1, 2, 3)).vertices();
    const std::vector<vec3> e3 = {vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 2, 0), vec3(1, 2, 0),
                                  vec3(0, 0, 3), vec3(1, 0, 3), vec3(0, 2, 3), vec3(1, 2, 3)};
    EXPECT_EQ(v3, e3);
}

// --- Planes --------------------------------------------------------------------------

TEST(Plane, DistancesAndNormalisation) {
    const Plane p(0, 2, 0, -4);
    // distance() uses the normal as given: 2*3 - 4 = 2. ndistance() also divides by the normal's
    // length, 2, which gives 1.
    EXPECT_EQ(p.distance(vec3(0, 3, 0)), 2);
    EXPECT_EQ(p.ndistance(vec3(0, 3, 0)), 1);
    EXPECT_EQ(p.distance(vec3(5, 0, 5)), -4);
    EXPECT_EQ(p.normalized(), Plane(vec3(0, 1, 0), -2));
    Plane q = p;
    q.normalize();
    EXPECT_EQ(q, Plane(0, 1, 0, -2));
    EXPECT_EQ(p, Plane(0, 2, 0, -4));  // normalized() left the original alone
}

TEST(Plane, DefaultAndZeroNormal) {
    const Plane unset;
    EXPECT_FALSE(unset.normal.isFinite());
    EXPECT_TRUE(std::isnan(unset.d));
    EXPECT_FALSE(unset == unset);
    const Plane degenerate = Plane(0, 0, 0, 1).normalized();
    // A zero normal has length 0, so normalizing divides by zero. The result is left non-finite
    // and is not replaced by some default plane.
    EXPECT_FALSE(degenerate.normal.isFinite());
    EXPECT_FALSE(std::isfinite(degenerate.d));
}

}  // namespace
