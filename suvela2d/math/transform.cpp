#include "suvela2d/math/transform.hpp"

#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace sv {

void Transform::rebuild() {
    const mat4 r = svmath::Quaternion<float>::eulerRotation(rotation.x, rotation.y, rotation.z).toMatrix();
    matrix_ = mat4::translation(translation) * r * mat4::scaling(scale.x, scale.y, 1.0f);
    builtTranslation_ = translation;
    builtRotation_ = rotation;
    builtScale_ = scale;
}

void Transform::markUnbuilt() noexcept {
    constexpr std::uint32_t kUnbuiltBits = 0x7F8DEAD1u;  // signalling NaN, payload 0xDEAD1
    std::memcpy(&builtTranslation_.x, &kUnbuiltBits, sizeof kUnbuiltBits);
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

// The product's matrix is the generic mat4 product (each element summed in
// increasing k from 0), and its translation the row sums of that matrix in
// the order m * (1, 1, 1, 1) adds them (x * 1 is exact, so the products by 1
// are left out). With SSE both run on four lanes at once: the rows of the
// product from broadcasts of b's elements times a's rows, the translation
// from the transposed product.
void Transform::multiplyInto(const Transform& a, const Transform& b, Transform& out) {
#if defined(__SSE2__)
    const float* am = a.matrix_.ptr();
    const float* bm = b.matrix_.ptr();
    const __m128 a0 = _mm_loadu_ps(am), a1 = _mm_loadu_ps(am + 4), a2 = _mm_loadu_ps(am + 8),
                 a3 = _mm_loadu_ps(am + 12);
    const __m128 zero = _mm_setzero_ps();
    const auto row = [&](const float* bi) {
        __m128 r = _mm_add_ps(zero, _mm_mul_ps(_mm_set1_ps(bi[0]), a0));
        r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(bi[1]), a1));
        r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(bi[2]), a2));
        return _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(bi[3]), a3));
    };
    __m128 r0 = row(bm), r1 = row(bm + 4), r2 = row(bm + 8), r3 = row(bm + 12);
    float* om = out.matrix_.ptr();
    _mm_storeu_ps(om, r0);
    _mm_storeu_ps(om + 4, r1);
    _mm_storeu_ps(om + 8, r2);
    _mm_storeu_ps(om + 12, r3);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    const __m128 t = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(zero, r0), r1), r2), r3);
    alignas(16) float tv[4];
    _mm_store_ps(tv, t);
    out.translation = vec3(tv[0], tv[1], tv[2]);
#else
    const mat4 m = b.matrix_ * a.matrix_;
    out.matrix_ = m;
    const vec4 t = m * vec4(1.0f, 1.0f, 1.0f, 1.0f);
    out.translation = vec3(t.x, t.y, t.z);
#endif
    out.markUnbuilt();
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
