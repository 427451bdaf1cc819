#pragma once
// An oriented box: position, rotation and half extents.

#include "svmath/linalg.hpp"

namespace ov {

struct OBB {
    svmath::vec3 position;
    svmath::quat rotation;
    svmath::vec3 extent;

    // R * (position - extent) and R * (position + extent), R the rotation.
    svmath::vec3 min() const;
    svmath::vec3 max() const;
    // scaling(extent) * R * translation(position), all 3x3.
    svmath::mat3 asMatrix() const;
};

}  // namespace ov
