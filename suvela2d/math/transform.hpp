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

// 128 bytes on a cache-line boundary: the parts and the parts the matrix was
// built from share the first line (update's test reads nothing else), the
// matrix fills the second.
class alignas(64) Transform {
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
    void update() { (void)updateIfChanged(); }
    // As update; true when the matrix was rebuilt.
    bool updateIfChanged() {
        if (std::memcmp(&translation, &builtTranslation_, sizeof translation) == 0 &&
            std::memcmp(&rotation, &builtRotation_, sizeof rotation) == 0 &&
            std::memcmp(&scale, &builtScale_, sizeof scale) == 0)
            return false;
        rebuild();
        return true;
    }
    const mat4& matrix() const noexcept { return matrix_; }
    // Replaces the stored matrix (the next update() rebuilds it from the parts).
    void setMatrix(const mat4& m) noexcept {
        matrix_ = m;
        markUnbuilt();
    }

    // Translations and rotations added, scales multiplied component-wise,
    // matrix rebuilt.
    Transform calcOffset(const Transform& other) const;
    // As calcOffset, into `out` (whose matrix is only rebuilt when the parts
    // changed since its last update).
    void calcOffsetInto(const Transform& other, Transform& out) const {
        out.translation = translation + other.translation;
        out.rotation = rotation + other.rotation;
        out.scale = scale * other.scale;
        out.update();
    }

    // Translation (0, 0, 0), rotation (0, 0, 0), scale (1, 1); the matrix is
    // left as it was.
    void clear() noexcept {
        translation = vec3(0.0f, 0.0f, 0.0f);
        rotation = vec3(0.0f, 0.0f, 0.0f);
        scale = vec2(1.0f, 1.0f);
    }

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
    void rebuild();
    // A matrix that was not built from the parts: the built translation's x
    // becomes a signalling-NaN payload that no arithmetic, parse or computed
    // value produces, so the next update's test fails and rebuilds.
    void markUnbuilt() noexcept;

    // The parts the matrix was built from. A new transform's matrix is the
    // identity, which is exactly what the default parts build; a transform
    // made from other parts differs from these and rebuilds on update.
    vec3 builtTranslation_{0.0f, 0.0f, 0.0f};
    vec3 builtRotation_{0.0f, 0.0f, 0.0f};
    vec2 builtScale_{1.0f, 1.0f};
    mat4 matrix_ = mat4::identity();
};
static_assert(sizeof(Transform) == 128);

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
