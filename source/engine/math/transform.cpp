/*
 * Builds local matrices from position, rotation and scale, and chains them up through the parents.
 * Nothing is cached: each call to matrix() walks the whole parent chain again, so a changed field
 * or parent shows in the next result. The shorter constructors delegate to the fullest one of
 * their class, which alone sets the fields.
 */
#include "engine/math/transform.hpp"

namespace ov {

using svmath::mat4;

Transform::Transform(std::shared_ptr<Transform> p)
    : Transform(svmath::vec3(0, 0, 0), svmath::vec3(1, 1, 1), svmath::quat::identity(), std::move(p)) {}

Transform::Transform(svmath::vec3 pos, svmath::vec3 scl, svmath::quat rot, std::shared_ptr<Transform> p)
    : parent(std::move(p)), position(pos), scale(scl), rotation(rot) {}

Transform::Transform(svmath::vec3 pos, std::shared_ptr<Transform> p)
    : Transform(pos, svmath::vec3(1, 1, 1), svmath::quat::identity(), std::move(p)) {}

Transform::Transform(svmath::vec3 pos, svmath::vec3 scl, std::shared_ptr<Transform> p)
    : Transform(pos, scl, svmath::quat::identity(), std::move(p)) {}

// Keeps the local fields as they are; null detaches. The chain must not loop back to this
// transform, or matrix() would recurse without end.
void Transform::changeParent(std::shared_ptr<Transform> p) { parent = std::move(p); }

mat4 Transform::g_matrix() const {
    return mat4::translation(position) * rotation.toMatrix() * mat4::scaling(scale.x, scale.y, scale.z);
}

mat4 Transform::g_matrix_ns() const { return mat4::translation(position) * rotation.toMatrix(); }

// For C under B under A this yields C * B * A.
mat4 Transform::matrix() const { return parent ? g_matrix() * parent->matrix() : g_matrix(); }

mat4 Transform::matrixUnscaled() const {
    // Recurses through the unscaled variant, so the ancestors' scales are left out too.
    return parent ? g_matrix_ns() * parent->matrixUnscaled() : g_matrix_ns();
}

Transform2D::Transform2D(std::shared_ptr<Transform2D> p)
    : Transform2D(svmath::vec2(0, 0), svmath::vec2(0, 0), svmath::vec2(1, 1), 0, std::move(p)) {}

// The second argument is the offset here, whereas in the 3D class it is the scale.
Transform2D::Transform2D(svmath::vec2 pos, svmath::vec2 off, svmath::vec2 scl, float rot,
                         std::shared_ptr<Transform2D> p)
    : parent(std::move(p)), position(pos), offset(off), scale(scl), rotation(rot) {}

void Transform2D::changeParent(std::shared_ptr<Transform2D> p) { parent = std::move(p); }

mat4 Transform2D::g_matrix() const {
    // The two translations add up: position (10, 4) with offset (2, -1) shifts by (12, 3). The z
    // axis stays unchanged.
    return mat4::zRotation(rotation) * mat4::scaling(scale.x, scale.y, 1) *
           mat4::translation(position.x, position.y, 0) * mat4::translation(offset.x, offset.y, 0);
}

mat4 Transform2D::matrix() const { return parent ? g_matrix() * parent->matrix() : g_matrix(); }

}  // namespace ov
