// Shared helpers of the math library tests: readable failure output and
// comparisons within rounding.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <ostream>

#include "svmath/aabb.hpp"
#include "svmath/linalg.hpp"
#include "svmath/plane.hpp"

namespace svmath {

// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads have to stay in the
// namespace of the types they print.
template <class T, std::size_t N>
void PrintTo(const Vector<T, N>& v, std::ostream* os) {
    *os << v.toString();
}
template <class T, std::size_t R, std::size_t C>
void PrintTo(const Matrix<T, R, C>& m, std::ostream* os) {
    *os << m.toString();
}
template <class T>
void PrintTo(const Quaternion<T>& q, std::ostream* os) {
    *os << "quat" << q.toString();
}
template <class T>
void PrintTo(const Rect<T>& r, std::ostream* os) {
    *os << "rect[" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << "]";
}
template <class T, std::size_t N>
void PrintTo(const AABBT<T, N>& b, std::ostream* os) {
    *os << "box(" << b.min.toString() << ", " << b.max.toString() << ")";
}
template <class T>
void PrintTo(const PlaneT<T>& p, std::ostream* os) {
    *os << "plane(" << p.normal.toString() << ", " << p.d << ")";
}

}  // namespace svmath

namespace svtest {

// Comparing bit patterns shows what == hides: 0.0f and -0.0f compare equal but differ here, and a
// NaN can be matched against an expected NaN.
inline std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }
inline std::uint64_t bits(double d) { return std::bit_cast<std::uint64_t>(d); }

// Every element within eps of the expected one.
template <class A>
::testing::AssertionResult near(const A& actual, const A& expected, double eps = 1e-6) {
    const auto* a = actual.ptr();
    const auto* e = expected.ptr();
    // The value is read as one flat run of elements, so A must hold nothing besides them: 16
    // floats in 64 bytes give n = 16.
    constexpr std::size_t n = sizeof(A) / sizeof(*a);
    // The test is written as "not within eps" so that a NaN counts as a mismatch. Two equal
    // infinities fail as well, because their difference is NaN.
    for (std::size_t i = 0; i < n; ++i)
        if (!(std::fabs(double(a[i]) - double(e[i])) <= eps))
            return ::testing::AssertionFailure()
                   << "element " << i << ": " << actual.toString() << " vs expected " << expected.toString();
    return ::testing::AssertionSuccess();
}

}  // namespace svtest
