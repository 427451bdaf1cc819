/*
 * Finds the mesh triangle under a point and expresses the point along two of that triangle's
 * edges. The index triple from findSurroundingTriangle has the form calcOffsetInTriangleCoords
 * takes; the latter reorders it in place, and the order left in it defines the frame of the
 * returned coordinates. An empty triple yields (0, 0).
 */
#include "suvela2d/math/triangle.hpp"

#include <cmath>
#include <utility>

namespace sv {

using svmath::vec2;

namespace {

// Twice the signed area of the three points: (1,0), (0,1), (0,0) gives 1, swapping the first two
// gives -1, and points on one line give 0.
float sign(const vec2& p1, const vec2& p2, const vec2& p3) {
    return (p1.x - p3.x) * (p2.y - p3.y) - (p2.x - p3.x) * (p1.y - p3.y);
}

float squaredDistance(const vec2& a, const vec2& b) {
    const vec2 d = a - b;
    return d.x * d.x + d.y * d.y;
}

float lengthOf(const vec2& v) { return static_cast<float>(v.length()); }

}  // namespace

bool isPointInTriangle(const vec2& p, const vec2& k1, const vec2& k2, const vec2& k3) {
    const float d1 = sign(p, k1, k2), d2 = sign(p, k2, k3), d3 = sign(p, k3, k1);
    const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
    const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
    return !(negative && positive);
}

std::vector<std::int32_t> findSurroundingTriangle(const vec2& p, const MeshData& mesh) {
    const auto& v = mesh.vertices;
    // Testing t + 2 ignores one or two leftover indices at the end of the list.
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const std::size_t i0 = mesh.indices[t], i1 = mesh.indices[t + 1], i2 = mesh.indices[t + 2];
        if (i0 >= v.size() || i1 >= v.size() || i2 >= v.size()) continue;
        if (isPointInTriangle(p, v[i0], v[i1], v[i2]))
            return {static_cast<std::int32_t>(i0), static_cast<std::int32_t>(i1), static_cast<std::int32_t>(i2)};
    }
    return {};
}

vec2 calcOffsetInTriangleCoords(const vec2& p, const MeshData& mesh, std::vector<std::int32_t>& triangle) {
    const auto& v = mesh.vertices;
    if (triangle.size() < 3) return vec2(0.0f, 0.0f);
    for (std::size_t i = 0; i < 3; ++i)
        if (triangle[i] < 0 || static_cast<std::size_t>(triangle[i]) >= v.size()) return vec2(0.0f, 0.0f);
    const auto corner = [&](std::size_t i) { return v[static_cast<std::size_t>(triangle[i])]; };
    if (squaredDistance(p, corner(1)) < squaredDistance(p, corner(0))) std::swap(triangle[0], triangle[1]);
    // corner() reads the triple afresh, so this compares with the winner of the first swap; ties
    // leave the order alone.
    if (squaredDistance(p, corner(2)) < squaredDistance(p, corner(0))) std::swap(triangle[0], triangle[2]);
    const vec2 a = corner(0), b = corner(1), c = corner(2);
    const vec2 u = (b - a).normalized(), w = (c - a).normalized();
    const vec2 r = p - a;
    const float len = lengthOf(r);
    if (len == 0.0f) return vec2(0.0f, 0.0f);
    const float cosA = svmath::dot(u, w);
    // At a right angle the projections onto the two edges already are the coordinates.
    if (cosA == 0.0f) return vec2(svmath::dot(r, u), svmath::dot(r, w));
    const float angleA = std::acos(cosA);
    const float cosB = svmath::dot(u, r) / len;
    const float angleB = std::acos(cosB);
    const vec2 q(len * cosB, len * std::sin(angleB));
    // In a frame with u along x, w is (cos A, sin A), so solving r = x*u + y*w gives y = q.y / sin
    // A and x = q.x - q.y / tan A. With w (0.6, 0.8) and q (1.6, 0.8) the result is (1, 1).
    const svmath::mat2 m{1.0f, -1.0f / std::tan(angleA), 0.0f, 1.0f / std::sin(angleA)};
    return m * q;
}

}  // namespace sv
