/*
 * Pins the results and edge cases of the easing, rectangle, segment and triangle helpers with
 * inputs small enough to check by hand. The tests share no state and can run in any order. The
 * triangle tests go from one triangle, to finding the triangle in a mesh, to a point's offset
 * within it, where the index list is both input and output.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "suvela2d/math/math.hpp"
#include "suvela2d/math/triangle.hpp"

namespace {

using svmath::vec2;

TEST(Dampen, EasesByTheElapsedTime) {
    // When the last two arguments multiply to 1, a thousandth of the gap remains: 10 * 0.001 =
    // 0.01 here, and 10 - 0.01 = 9.99 below.
    EXPECT_FLOAT_EQ(sv::dampen(10, 0, 1, 1), 0.01f);
    EXPECT_EQ(sv::dampen(10, 0, 0, 1), 10);
    EXPECT_FLOAT_EQ(sv::dampen(0, 10, 0.5, 2), 9.99f);
}

TEST(Contains, EdgesAreInside) {
    const svmath::vec4 r(0, 0, 10, 10);
    EXPECT_TRUE(sv::contains(r, vec2(10, 10)));
    EXPECT_TRUE(sv::contains(r, vec2(0, 0)));
    EXPECT_FALSE(sv::contains(r, vec2(11, 5)));
    EXPECT_FALSE(sv::contains(r, vec2(5, -0.5f)));
}

TEST(Segments, OnlyInteriorCrossingsCount) {
    struct Case {
        const char* what;
        vec2 a, b, c, d;
        bool crosses;
    };
    // The lines of the last pair do meet, at (2.5, 2.5), but outside both segments.
    const Case cases[] = {
        {"an X", {0, 0}, {10, 10}, {0, 10}, {10, 0}, true},
        {"a shared end point", {0, 0}, {10, 10}, {10, 10}, {20, 0}, false},
        {"parallel", {0, 0}, {10, 0}, {0, 1}, {10, 1}, false},
        {"apart", {0, 0}, {1, 1}, {5, 0}, {6, -1}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(sv::areLineSegmentsIntersecting(c.a, c.b, c.c, c.d), c.crosses) << c.what;
}

TEST(Triangle, PointInTriangleCountsEdgesAndCorners) {
    const vec2 a(0, 0), b(10, 0), c(0, 10);
    EXPECT_TRUE(sv::isPointInTriangle(vec2(1, 1), a, b, c));
    EXPECT_TRUE(sv::isPointInTriangle(a, a, b, c));
    EXPECT_TRUE(sv::isPointInTriangle(vec2(5, 5), a, b, c)) << "on the long edge";
    EXPECT_FALSE(sv::isPointInTriangle(vec2(6, 6), a, b, c));
    EXPECT_TRUE(sv::isPointInTriangle(vec2(20, 0), a, b, vec2(5, 0))) << "degenerate: the whole line";
}

TEST(Triangle, SurroundingTriangleAndItsFrame) {
    sv::MeshData m;
    m.vertices = {vec2(0, 0), vec2(10, 0), vec2(0, 10), vec2(10, 10)};
    // Index 9 lies past the four vertices. The lookup of (20, 1) fits neither earlier triangle, so
    // it reaches this one and must reject it.
    m.indices = {0, 1, 2, 1, 3, 2, 0, 1, 9};
    EXPECT_EQ(sv::findSurroundingTriangle(vec2(8, 8), m), (std::vector<std::int32_t>{1, 3, 2}));
    EXPECT_EQ(sv::findSurroundingTriangle(vec2(1, 1), m), (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_TRUE(sv::findSurroundingTriangle(vec2(20, 1), m).empty());

    // A right angle at the nearest corner: plain projections on the edges.
    std::vector<std::int32_t> t{1, 2, 0};
    const vec2 right = sv::calcOffsetInTriangleCoords(vec2(2, 3), m, t);
    EXPECT_EQ(t[0], 0) << "the nearest corner comes first";
    EXPECT_FLOAT_EQ(right.x, t[1] == 1 ? 2 : 3);
    EXPECT_FLOAT_EQ(right.y, t[1] == 1 ? 3 : 2);
    // A skewed frame: a point on the edge a-c has first coordinate 0 there.
    sv::MeshData skew;
    skew.vertices = {vec2(0, 0), vec2(10, 0), vec2(5, 5)};
    std::vector<std::int32_t> s{0, 1, 2};
    // The second coordinate is a length, sqrt(2), not the fraction 0.2 of the edge.
    const vec2 onEdge = sv::calcOffsetInTriangleCoords(vec2(1, 1), skew, s);
    EXPECT_NEAR(onEdge.x, 0, 1e-5);
    EXPECT_NEAR(onEdge.y, std::sqrt(2.0f), 1e-5);
    EXPECT_EQ(sv::calcOffsetInTriangleCoords(vec2(0, 0), skew, s), vec2(0, 0));
    // An index out of range gives zero, the same result as a point on the corner.
    std::vector<std::int32_t> bad{0, 1, 7};
    EXPECT_EQ(sv::calcOffsetInTriangleCoords(vec2(1, 1), skew, bad), vec2(0, 0));
}

}  // namespace
