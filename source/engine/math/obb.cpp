/*
 * Derives two rotated corners and a 3x3 matrix from a box's fields; position is rotated together
 * with the extent.
 */
#include "engine/math/obb.hpp"

namespace ov {

svmath::vec3 OBB::min() const { return rotation.toMatrix<3>() * (position - extent); }
svmath::vec3 OBB::max() const { return rotation.toMatrix<3>() * (position + extent); }

svmath::mat3 OBB::asMatrix() const {
    return svmath::mat3::scaling(extent.x, extent.y, extent.z) * rotation.toMatrix<3>() *
           svmath::mat3::translation(position);
}

}  // namespace ov
