// Interpolation. lerp and cubic are generic over the interpolated value: any
// type V with V * float, double * V, int * V, V + V and V - V works (floats,
// vectors, and the puppet library's deformations).
#pragma once

#include <type_traits>

#include "svmath/linalg.hpp"

namespace svmath {

// a * (1 - t) + b * t, with (1 - t) in float and the rest in V's operators.
template <class V>
V lerp(const V& a, const V& b, float t) {
    const float u = 1.0f - t;
    return a * u + b * t;
}

namespace detail {
// t * t * t evaluated in extended precision and rounded to float.
inline float cube(float t) {
    return static_cast<float>(static_cast<long double>(t) * static_cast<long double>(t) * static_cast<long double>(t));
}
}  // namespace detail

// The Catmull-Rom segment between p1 (t = 0) and p2 (t = 1). The scalars are
// doubles; for float values each coefficient is therefore evaluated in double
// and rounded to float before the final float sum.
template <class V>
V cubic(const V& p0, const V& p1, const V& p2, const V& p3, float t) {
    const V a3 = ((-0.5 * p0 + 1.5 * p1) - 1.5 * p2) + 0.5 * p3;
    const V a2 = ((p0 - 2.5 * p1) + 2 * p2) - 0.5 * p3;
    const V a1 = -0.5 * p0 + 0.5 * p2;
    const float t2 = t * t;
    const float t3 = detail::cube(t);
    return ((a3 * t3 + a2 * t2) + a1 * t) + p1;
}

// The cubic Hermite segment from x (tangent tx) to y (tangent ty), in float.
inline float hermite(float x, float tx, float y, float ty, float t) {
    const float t2 = t * t;
    const float t3 = detail::cube(t);
    const float t3x2 = t3 + t3;
    const float h00 = 1 + (t3x2 - 3 * t2);
    const float h10 = t + (t3 - 2 * t2);
    const float h01 = 3 * t2 - t3x2;
    const float h11 = t3 - t2;
    return h11 * ty + (h01 * y + (h00 * x + h10 * tx));
}

// Normalised linear interpolation of quaternions along the shorter arc.
template <class T>
Quaternion<T> nlerp(const Quaternion<T>& a, const Quaternion<T>& b, std::type_identity_t<T> t) {
    const T d = ((a.w * b.w + a.x * b.x) + a.y * b.y) + a.z * b.z;
    Quaternion<T> r = d < 0 ? a - (b + a) * t : a + (b - a) * t;
    r.normalize();
    return r;
}

}  // namespace svmath
