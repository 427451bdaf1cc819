#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <type_traits>
#include <vector>

#include "svmath/interpolate.hpp"
#include "svmath/math.hpp"
#include "test_util.hpp"

using namespace svmath;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const long double kPi = std::numbers::pi_v<long double>;

// --- clamp -------------------------------------------------------------------------

TEST(Clamp, Floats) {
    struct Case {
        float x, lo, hi, expected;
    };
    const Case cases[] = {
        {0.5f, 0, 1, 0.5f}, {-1, 0, 1, 0}, {2, 0, 1, 1},
        {0.5f, kNaN, 1, 0.5f},  // a NaN bound is ignored
        {0.5f, 0, kNaN, 0.5f},
        {5, 10, 0, 0},          // crossed bounds: hi wins
        {-5, 10, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(clamp(c.x, c.lo, c.hi), c.expected) << c.x << " " << c.lo << " " << c.hi;
    EXPECT_TRUE(std::isnan(clamp(kNaN, 0, 1)));
    EXPECT_EQ(clamp(1.5f, 0, 1), 1.0f);       // (float, int, int)
    EXPECT_EQ(clamp(0.25f, 0, 0.5f), 0.25f);  // (float, int, float)
    EXPECT_EQ(clamp(7.5, 0, 5), 5.0);         // (double, int, int)
    static_assert(std::is_same_v<decltype(clamp(1.0f, 0, 1)), float>);
    static_assert(std::is_same_v<decltype(clamp(1.0, 0, 1)), double>);
}

TEST(Clamp, Integers) {
    EXPECT_EQ(clamp(12, 0, 10), 10);
    EXPECT_EQ(clamp(-3, 0, 10), 0);
    EXPECT_EQ(clamp(4, 0, 10), 4);
    EXPECT_EQ(clamp(5, 10, 0), 0);
    EXPECT_EQ(clamp(true, 0, 1), true);
    EXPECT_EQ(clamp(false, 1, 1), true);
    EXPECT_EQ(clamp(true, 0, 0), false);
    // A signed 64-bit value against an unsigned 64-bit bound compares across
    // the signedness instead of turning -3 into a huge unsigned number.
    const std::int64_t negative = -3;
    EXPECT_EQ(clamp(negative, 0, std::uint64_t(10)), 0u);
    EXPECT_EQ(clamp(std::int64_t(12), 0, std::uint64_t(10)), 10u);
    EXPECT_EQ(clamp(std::int64_t(7), 0, std::uint64_t(10)), 7u);
    static_assert(std::is_same_v<decltype(clamp(negative, 0, std::uint64_t(10))), std::uint64_t>);
}

// --- Other scalar functions ------------------------------------------------------------

TEST(ScalarFunctions, Abs) {
    EXPECT_EQ(svmath::abs(-3), 3);
    EXPECT_EQ(svmath::abs(INT_MIN), INT_MIN);
    EXPECT_EQ(svmath::abs(-2.5f), 2.5f);
    EXPECT_EQ(svmath::abs(-2.5), 2.5);
    EXPECT_EQ(svmath::abs(-2.5L), 2.5L);
    EXPECT_FALSE(std::signbit(svmath::abs(-0.0)));
    EXPECT_TRUE(std::isnan(svmath::abs(kNaN)));
    EXPECT_FALSE(std::signbit(svmath::abs(-kNaN)));
}

TEST(ScalarFunctions, AnglesAndInverseSquareRoot) {
    EXPECT_NEAR(double(radians(180) - kPi), 0, 1e-15);
    EXPECT_NEAR(double(degrees(kPi) - 180), 0, 1e-13);
    EXPECT_EQ(radians(90), 90.0L * static_cast<long double>(0.017453292519943295));
    EXPECT_EQ(inversesqrt(4), 0.5L);
    EXPECT_EQ(inversesqrt(0), std::numeric_limits<long double>::infinity());
    EXPECT_TRUE(std::isnan(inversesqrt(-1)));
}

TEST(ScalarFunctions, AlmostEqual) {
    const float eps = 0.000001f;
    EXPECT_TRUE(almostEqual(0.0000005L, 0, eps));
    EXPECT_TRUE(almostEqual(-0.0000009L, 0, eps));
    EXPECT_TRUE(almostEqual(static_cast<long double>(eps), 0, eps));  // the bound itself
    EXPECT_FALSE(almostEqual(0.000002L, 0, eps));
    EXPECT_TRUE(almostEqual(1000.0005L, 1000, eps));  // within eps * |b|
    EXPECT_FALSE(almostEqual(1000.01L, 1000, eps));
    // eps * |b| is a float product for an int b: 1e-6f * 1000000 rounds to
    // exactly 1, while in extended precision it is 0.9999999975.
    EXPECT_TRUE(almostEqual(1000001.0L, 1000000, eps));
    EXPECT_TRUE(almostEqual(-1000001.0L, -1000000, eps));
    EXPECT_FALSE(almostEqual(1000001.0001L, 1000000, eps));
    EXPECT_FALSE(almostEqual(std::numeric_limits<long double>::quiet_NaN(), 0, eps));
    EXPECT_FALSE(almostEqual(std::numeric_limits<long double>::quiet_NaN(), 0, 1e30f));
}

// --- Interpolation ---------------------------------------------------------------------

TEST(Interpolation, Lerp) {
    EXPECT_EQ(lerp(2.0f, 4.0f, 0.5f), 3.0f);
    EXPECT_EQ(lerp(2.0f, 4.0f, 0.0f), 2.0f);
    EXPECT_EQ(lerp(2.0f, 4.0f, 1.0f), 4.0f);
    EXPECT_EQ(lerp(2.0f, 4.0f, 2.0f), 6.0f);   // extrapolates
    EXPECT_EQ(lerp(2.0f, 4.0f, -1.0f), 0.0f);
    EXPECT_EQ(lerp(vec2(0, 10), vec2(10, 0), 0.25f), vec2(2.5f, 7.5f));
}

TEST(Interpolation, CubicPassesThroughTheMiddlePoints) {
    struct Case {
        float p0, p1, p2, p3;
    };
    const Case cases[] = {{0, 0, 1, 1}, {-5, 2, 7, 100}, {3, -1, -1, 3}, {1e6f, 0.5f, 0.25f, -1e6f}};
    for (const Case& c : cases) {
        EXPECT_EQ(cubic(c.p0, c.p1, c.p2, c.p3, 0.0f), c.p1);
        EXPECT_NEAR(cubic(c.p0, c.p1, c.p2, c.p3, 1.0f), c.p2, 1e-6 * (1 + std::fabs(c.p0) + std::fabs(c.p3)));
    }
    EXPECT_EQ(cubic(0.0f, 0.0f, 1.0f, 1.0f, 0.5f), 0.5f);
    // A straight line stays straight.
    EXPECT_NEAR(cubic(0.0f, 1.0f, 2.0f, 3.0f, 0.25f), 1.25f, 1e-6);
}

TEST(Interpolation, Hermite) {
    EXPECT_EQ(hermite(0, 0, 1, 0, 0.5f), 0.5f);
    EXPECT_EQ(hermite(3, 1, 7, -2, 0), 3.0f);
    EXPECT_EQ(hermite(3, 1, 7, -2, 1), 7.0f);
    // Tangent 1 at both ends of a unit step is the straight line.
    EXPECT_NEAR(hermite(0, 1, 1, 1, 0.3f), 0.3f, 1e-6);
}

// A stand-in for a list of per-vertex offsets with element-wise operators:
// the interpolations take any such value type.
struct Offsets {
    std::vector<vec2> v;
};
Offsets operator+(const Offsets& a, const Offsets& b) {
    Offsets r = a;
    for (std::size_t i = 0; i < r.v.size(); ++i) r.v[i] += b.v[i];
    return r;
}
Offsets operator-(const Offsets& a, const Offsets& b) {
    Offsets r = a;
    for (std::size_t i = 0; i < r.v.size(); ++i) r.v[i] -= b.v[i];
    return r;
}
Offsets operator*(const Offsets& a, float s) {
    Offsets r = a;
    for (vec2& e : r.v) e *= s;
    return r;
}
Offsets operator*(double s, const Offsets& a) { return a * float(s); }
Offsets operator*(int s, const Offsets& a) { return a * float(s); }

TEST(Interpolation, GenericOverValueTypes) {
    const Offsets a{{vec2(0, 0), vec2(2, 4)}};
    const Offsets b{{vec2(4, 8), vec2(2, 0)}};
    EXPECT_EQ(lerp(a, b, 0.5f).v, (std::vector<vec2>{vec2(2, 4), vec2(2, 2)}));

    const Offsets p0{{vec2(0, 0)}}, p1{{vec2(0, 1)}}, p2{{vec2(1, 2)}}, p3{{vec2(1, 3)}};
    EXPECT_EQ(cubic(p0, p1, p2, p3, 0.0f).v[0], vec2(0, 1));
    EXPECT_TRUE(svtest::near(cubic(p0, p1, p2, p3, 1.0f).v[0], vec2(1, 2)));
    // Element by element, the same as the float form.
    EXPECT_EQ(cubic(p0, p1, p2, p3, 0.5f).v[0], vec2(cubic(0.0f, 0.0f, 1.0f, 1.0f, 0.5f), cubic(0.0f, 1.0f, 2.0f, 3.0f, 0.5f)));
    EXPECT_EQ(cubic(vec2(0, 0), vec2(0, 1), vec2(1, 2), vec2(1, 3), 0.0f), vec2(0, 1));
}

TEST(Interpolation, NlerpTakesTheShorterArc) {
    const quat a = quat::zRotation(0.4L);
    EXPECT_TRUE(svtest::near(nlerp(a, quat::zRotation(0.8L), 0.5f), quat::zRotation(0.6L), 1e-6));
    // Towards -q is towards the same rotation: the result stays q instead of
    // passing through zero.
    const quat negated = a * -1.0f;
    EXPECT_TRUE(svtest::near(nlerp(a, negated, 0.5f), a, 1e-6));
    EXPECT_TRUE(svtest::near(nlerp(quat::identity(), quat::identity(), 0.3), quat::identity()));
    EXPECT_TRUE(std::fabs(double(nlerp(a, quat::xRotation(1.0L), 0.7f).magnitude()) - 1) < 1e-6);
}

}  // namespace
