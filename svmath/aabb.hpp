// Axis-aligned bounding boxes of N dimensions.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <vector>

#include "svmath/linalg.hpp"

namespace svmath {

// A box given by its least corner min and its greatest corner max. Nothing
// reorders the corners: a box with min > max stays so.
template <class T, std::size_t N>
struct AABBT {
    using vector_type = Vector<T, N>;

    vector_type min;
    vector_type max;

    // Both corners at their initial value (NaN for floats).
    constexpr AABBT() = default;
    constexpr AABBT(const vector_type& min_, const vector_type& max_) : min(min_), max(max_) {}

    // The smallest box around the points; no points give the all-zero box.
    // Comparisons are float comparisons, so a NaN coordinate never replaces a
    // bound and a NaN bound is never replaced.
    static constexpr AABBT fromPoints(std::span<const vector_type> points) {
        if (points.empty()) return AABBT(vector_type(T(0)), vector_type(T(0)));
        AABBT box(points[0], points[0]);
        for (std::size_t i = 1; i < points.size(); ++i) box.expand(points[i]);
        return box;
    }
    static constexpr AABBT fromPoints(std::initializer_list<vector_type> points) {
        return fromPoints(std::span<const vector_type>(points.begin(), points.size()));
    }

    // Per axis: min = point when point < min; max = point when point > max.
    constexpr void expand(const vector_type& point) { expand(AABBT(point, point)); }

    // Per axis: min = box.min when smaller; max = box.max when greater.
    constexpr void expand(const AABBT& box) {
        for (std::size_t i = 0; i < N; ++i) {
            if (box.min.data[i] < min.data[i]) min.data[i] = box.min.data[i];
            if (box.max.data[i] > max.data[i]) max.data[i] = box.max.data[i];
        }
    }

    // True when the boxes overlap with positive extent on every axis;
    // touching boxes do not intersect.
    constexpr bool intersects(const AABBT& box) const {
        for (std::size_t i = 0; i < N; ++i)
            if (box.max.data[i] <= min.data[i] || box.min.data[i] >= max.data[i]) return false;
        return true;
    }

    constexpr vector_type extent() const { return max - min; }
    constexpr vector_type halfExtent() const { return (max - min) / 2; }
    constexpr vector_type center() const { return (max + min) / 2; }

    // 2D: the area. 3D: the surface area ((ex*ey + ex*ez) + ey*ez) * 2, the
    // sums in T and the doubling in double. Returned in extended precision.
    constexpr long double area() const requires(N == 2 || N == 3) {
        const vector_type e = extent();
        if constexpr (N == 2)
            return static_cast<long double>(e.data[0] * e.data[1]);
        else
            return static_cast<long double>(
                static_cast<double>((e.data[0] * e.data[1] + e.data[0] * e.data[2]) + e.data[1] * e.data[2]) * 2.0);
    }

    // The 2^N corners, x varying fastest, then y, then z.
    std::vector<vector_type> vertices() const {
        std::vector<vector_type> corners;
        corners.reserve(std::size_t(1) << N);
        for (std::size_t bits = 0; bits < (std::size_t(1) << N); ++bits) {
            vector_type v;
            for (std::size_t i = 0; i < N; ++i) v.data[i] = (bits >> i) & 1 ? max.data[i] : min.data[i];
            corners.push_back(v);
        }
        return corners;
    }
};

template <class T, std::size_t N>
constexpr bool operator==(const AABBT<T, N>& a, const AABBT<T, N>& b) {
    return a.min == b.min && a.max == b.max;
}

using AABB2 = AABBT<float, 2>;
using AABB3 = AABBT<float, 3>;

}  // namespace svmath
