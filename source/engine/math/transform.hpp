#pragma once
// 3D and 2D transforms with an optional parent: the local matrix stands on
// the left of the parent's.

#include <memory>

#include "svmath/linalg.hpp"

namespace ov {

class Transform {
public:
    // Position 0, scale 1, identity rotation.
    explicit Transform(std::shared_ptr<Transform> parent = nullptr);
    Transform(svmath::vec3 position, svmath::vec3 scale, svmath::quat rotation,
              std::shared_ptr<Transform> parent = nullptr);
    Transform(svmath::vec3 position, std::shared_ptr<Transform> parent);
    Transform(svmath::vec3 position, svmath::vec3 scale, std::shared_ptr<Transform> parent);
    virtual ~Transform() = default;

    virtual void changeParent(std::shared_ptr<Transform> parent);
    // Local times the parent's matrix (local alone without a parent).
    virtual svmath::mat4 matrix() const;
    // The same without the scale.
    virtual svmath::mat4 matrixUnscaled() const;

    // translation(position) * rotation * scaling(scale)
    svmath::mat4 g_matrix() const;
    // translation(position) * rotation
    svmath::mat4 g_matrix_ns() const;

    std::shared_ptr<Transform> parent;
    svmath::vec3 position;
    svmath::vec3 scale;
    svmath::quat rotation;
};

class Transform2D {
public:
    explicit Transform2D(std::shared_ptr<Transform2D> parent = nullptr);
    Transform2D(svmath::vec2 position, svmath::vec2 offset, svmath::vec2 scale, float rotation,
                std::shared_ptr<Transform2D> parent = nullptr);
    virtual ~Transform2D() = default;

    virtual void changeParent(std::shared_ptr<Transform2D> parent);
    virtual svmath::mat4 matrix() const;

    // zRotation(rotation) * scaling(scale, 1) * translation(position) *
    // translation(offset)
    svmath::mat4 g_matrix() const;

    std::shared_ptr<Transform2D> parent;
    svmath::vec2 position;
    svmath::vec2 offset;
    svmath::vec2 scale;
    float rotation;
};

}  // namespace ov
