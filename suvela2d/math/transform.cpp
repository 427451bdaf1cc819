/*
 * Rebuilds transform matrices from their parts and reads and writes those parts as JSON. The parts
 * are public and can change at any time, so a matrix lags behind them until update() runs;
 * Transform compares them with the parts it last built from, whereas Transform2D rebuilds on every
 * call.
 */
#include "suvela2d/math/transform.hpp"

namespace sv {

void Transform::rebuild() {
    const mat4 r = svmath::Quaternion<float>::eulerRotation(rotation.x, rotation.y, rotation.z).toMatrix();
    matrix_ = mat4::translation(translation) * r * mat4::scaling(scale.x, scale.y, 1.0f);
    // This record is what updateIfChanged compares against; without it a moved transform would be
    // rebuilt on every update.
    builtTranslation_ = translation;
    builtRotation_ = rotation;
    builtScale_ = scale;
}

Transform Transform::calcOffset(const Transform& other) const {
    Transform t;
    calcOffsetInto(other, t);
    return t;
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

Transform operator*(const Transform& a, const Transform& b) {
    Transform t;
    // The product's matrix is marked as not built from its parts, so calling update() on the
    // result replaces the product.
    Transform::multiplyInto(a, b, t);
    return t;
}

void Transform2D::update() {
    matrix_ = mat3::translation(translation.x, translation.y, 1.0f) * mat3::zRotation(rotation) *
              mat3::scaling(scale.x, scale.y, 1.0f);
}

}  // namespace sv
