#pragma once
// Rays: casting one from a screen position and testing it against an
// oriented box.

#include <string>

#include "engine/math/obb.hpp"
#include "svmath/linalg.hpp"

namespace ov {

struct Ray {
    svmath::vec3 origin;
    svmath::vec3 direction;

    // "origin=<x, y, z> dir=<x, y, z>"
    std::string toString() const;
};

// The ray through a screen position (y down) for a view-projection matrix:
// from the near plane towards the far plane, its direction normalised.
Ray castScreenSpaceRay(svmath::vec2 screen, svmath::vec2 size, const svmath::mat4& viewProjection);

// A slab test of the ray against the box placed by the model matrix, whose
// position and axes are its columns. A ray parallel to a slab misses when it
// runs outside it. On a hit, distance is the entry distance along the ray (0
// when the ray starts inside).
bool isRayIntersecting(const OBB& box, const Ray& ray, const svmath::mat4& model, float& distance);

}  // namespace ov
