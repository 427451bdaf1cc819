// Planes: the points p with dot(p, normal) + d = 0.
#pragma once

#include "svmath/linalg.hpp"

namespace svmath {

template <class T>
struct PlaneT {
    using vector_type = Vector<T, 3>;

    vector_type normal;
    T d;

    // All four values NaN.
    constexpr PlaneT() : normal(), d(detail::initialValue<T>()) {}
    constexpr PlaneT(T a, T b, T c, T d_) : normal(a, b, c), d(d_) {}
    constexpr PlaneT(const vector_type& normal_, T d_) : normal(normal_), d(d_) {}

    // Scales normal and d by k = 1 / length(normal) (extended precision,
    // rounded to T). A zero normal gives non-finite values.
    void normalize() {
        const T k = static_cast<T>(1.0L / normal.length());
        normal = normal * k;
        d = d * k;
    }
    PlaneT normalized() const {
        PlaneT p = *this;
        p.normalize();
        return p;
    }

    // Signed distance in units of the normal's length.
    constexpr T distance(const vector_type& p) const { return dot(p, normal) + d; }

    // Signed distance in units of length, the division in extended precision.
    T ndistance(const vector_type& p) const {
        return static_cast<T>(static_cast<long double>(dot(p, normal) + d) / normal.length());
    }
};

template <class T>
constexpr bool operator==(const PlaneT<T>& a, const PlaneT<T>& b) {
    return a.normal == b.normal && a.d == b.d;
}

using Plane = PlaneT<float>;

}  // namespace svmath
