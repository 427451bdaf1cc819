// The transform every node and the puppet itself carry: a translation, Euler
// rotation and scale with the matrix built from them, and its JSON record;
// and the 2D variant with a 3x3 matrix.
#pragma once

#include <cstring>
#include <string>

#include "suvela2d/fmt/json.hpp"
#include "svmath/linalg.hpp"

namespace sv {

using svmath::mat3;
using svmath::mat4;
using svmath::vec2;
using svmath::vec3;
using svmath::vec4;

class Transform {
public:
    vec3 translation{0.0f, 0.0f, 0.0f};
    vec3 rotation{0.0f, 0.0f, 0.0f};  // Euler angles about x, y, z, in radians
    vec2 scale{1.0f, 1.0f};

    Transform() = default;
    Transform(const vec3& translation_, const vec3& rotation_, const vec2& scale_)
        : translation(translation_), rotation(rotation_), scale(scale_) {}

    // matrix() = translation * rotation * scaling(scale.x, scale.y, 1). The
    // matrix keeps its value until update() runs; when the three parts are
    // bit for bit those of the last update, update() does nothing, so calling
    // it every frame on a transform that did not move costs a comparison.
    void update();
    const mat4& matrix() const noexcept { return matrix_; }
    // Replaces the stored matrix (the next update() rebuilds it from the parts).
    void setMatrix(const mat4& m) noexcept {
        matrix_ = m;
        built_ = false;
    }

    // Translations and rotations added, scales multiplied component-wise,
    // matrix rebuilt.
    Transform calcOffset(const Transform& other) const;
    // As calcOffset, into `out` (whose matrix is only rebuilt when the parts
    // changed since its last update).
    void calcOffsetInto(const Transform& other, Transform& out) const;

    // Translation (0, 0, 0), rotation (0, 0, 0), scale (1, 1); the matrix is
    // left as it was.
    void clear() noexcept;

    // The matrix's pretty text, the translation, the rotation and the scale.
    std::string toString() const;

    // {"trans":[x,y,z],"rot":[x,y,z],"scale":[x,y]}.
    void serialize(JsonWriter& writer) const;
    // Each of the three keys, when present, into its part (vector reads never
    // fail); the matrix is not rebuilt. Never reports an error.
    JsonResult deserializeFromJson(const JsonNode& value);

    // The product a * b (a a node's combined local transform, b its parent's
    // world transform): matrix = b.matrix * a.matrix; translation = the x, y,
    // z of that matrix times (1, 1, 1, 1); rotations added; scales multiplied.
    // The result's matrix is the product (no update).
    friend Transform operator*(const Transform& a, const Transform& b);
    // As the product, into `out`.
    static void multiplyInto(const Transform& a, const Transform& b, Transform& out);

private:
    mat4 matrix_ = mat4::identity();
    // The parts the matrix was last built from, valid while built_ is set.
    vec3 builtTranslation_{0.0f, 0.0f, 0.0f};
    vec3 builtRotation_{0.0f, 0.0f, 0.0f};
    vec2 builtScale_{1.0f, 1.0f};
    bool built_ = false;
};

class Transform2D {
public:
    vec2 translation{0.0f, 0.0f};
    vec2 scale{1.0f, 1.0f};
    float rotation = 0.0f;  // radians

    // matrix() = translation(x, y, 1) * zRotation(rotation) * scaling(sx, sy, 1)
    // with the 3x3 builders (the third value 1 keeps the matrix invertible).
    void update();
    const mat3& matrix() const noexcept { return matrix_; }

private:
    mat3 matrix_ = mat3::identity();
};

}  // namespace sv
