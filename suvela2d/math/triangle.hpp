// Point-in-triangle tests over a mesh, used by mesh groups to find the
// triangle under a point and to express a point in a triangle's frame.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "suvela2d/core/meshdata.hpp"
#include "svmath/linalg.hpp"

namespace sv {

// False only when the point lies strictly on both sides of the triangle's
// edges: points on an edge or a corner are inside, and a degenerate triangle
// contains every point on its line.
bool isPointInTriangle(const svmath::vec2& p, const svmath::vec2& k1, const svmath::vec2& k2,
                       const svmath::vec2& k3);

// The indices of the first triangle of the mesh (walking the index list from
// the start) that contains the point; empty when none does. Triangles naming
// a vertex the mesh does not have are passed over.
std::vector<std::int32_t> findSurroundingTriangle(const svmath::vec2& p, const MeshData& mesh);

// The point in the skewed frame of the triangle, anchored at the corner
// nearest to it; reorders `triangle` so that this corner comes first. The
// three indices must name vertices of the mesh ((0, 0) otherwise).
svmath::vec2 calcOffsetInTriangleCoords(const svmath::vec2& p, const MeshData& mesh,
                                        std::vector<std::int32_t>& triangle);

}  // namespace sv
