#include "suvela2d/math/transform.hpp"

namespace sv {

namespace {
template <class V>
bool sameBits(const V& a, const V& b) {
    return std::memcmp(&a, &b, sizeof(V)) == 0;
}
}  // namespace

void Transform::update() {
    if (built_ && sameBits(translation, builtTranslation_) && sameBits(rotation, builtRotation_) &&
        sameBits(scale, builtScale_))
        return;
    const mat4 r = svmath::Quaternion<float>::eulerRotation(rotation.x, rotation.y, rotation.z).toMatrix();
    matrix_ = mat4::translation(translation) * r * mat4::scaling(scale.x, scale.y, 1.0f);
    builtTranslation_ = translation;
    builtRotation_ = rotation;
    builtScale_ = scale;
    built_ = true;
}

void Transform::calcOffsetInto(const Transform& other, Transform& out) const {
    out.translation = translation + other.translation;
    out.rotation = rotation + other.rotation;
    out.scale = scale * other.scale;
    out.update();
}

Transform Transform::calcOffset(const Transform& other) const {
    Transform t;
    calcOffsetInto(other, t);
    return t;
}

void Transform::clear() noexcept {
    translation = vec3(0.0f, 0.0f, 0.0f);
    rotation = vec3(0.0f, 0.0f, 0.0f);
    scale = vec2(1.0f, 1.0f);
}

std::string Transform::toString() const {
    return matrix_.toPrettyString() + ",\n" + translation.toString() + ",\n" + rotation.toString() + "\n" +
           scale.toString();
}

void Transform::serialize(JsonWriter& writer) const {
    writer.beginObject();
    writer.key("trans");
    writeVec(writer, translation);
    writer.key("rot");
    writeVec(writer, rotation);
    writer.key("scale");
    writeVec(writer, scale);
    writer.endObject();
}

JsonResult Transform::deserializeFromJson(const JsonNode& value) {
    readVec(value.get("trans"), translation);
    readVec(value.get("rot"), rotation);
    readVec(value.get("scale"), scale);
    return std::nullopt;
}

void Transform::multiplyInto(const Transform& a, const Transform& b, Transform& out) {
    out.matrix_ = b.matrix_ * a.matrix_;
    out.built_ = false;
    const vec4 t = out.matrix_ * vec4(1.0f, 1.0f, 1.0f, 1.0f);
    out.translation = vec3(t.x, t.y, t.z);
    out.rotation = a.rotation + b.rotation;
    out.scale = a.scale * b.scale;
}

Transform operator*(const Transform& a, const Transform& b) {
    Transform t;
    Transform::multiplyInto(a, b, t);
    return t;
}

void Transform2D::update() {
    matrix_ = mat3::translation(translation.x, translation.y, 1.0f) * mat3::zRotation(rotation) *
              mat3::scaling(scale.x, scale.y, 1.0f);
}

}  // namespace sv
