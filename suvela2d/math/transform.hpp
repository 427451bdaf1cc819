// The transform every node and the puppet itself carry: a translation, Euler
// rotation and scale with the matrix built from them, and its JSON record;
// and the 2D variant with a 3x3 matrix.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "suvela2d/fmt/json.hpp"
#include "svmath/linalg.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
        if (PartBits::of(*this).sameBits(PartBits::builtOf(*this))) return false;
        rebuild();
        return true;
    }

    // The three parts as their eight floats (translation, rotation, scale),
    // compared bit for bit (-0 differs from +0, a NaN equals itself); the
    // node tree keeps its combined local parts in this form.
    struct PartBits {
#if defined(__SSE2__)
        __m128 lo, hi;  // translation x y z, rotation x | rotation y z, scale x y
#else
        float v[8];
#endif
        static PartBits of(const Transform& t) noexcept { return load(&t.translation.x); }
        static PartBits builtOf(const Transform& t) noexcept { return load(&t.builtTranslation_.x); }
        bool sameBits(const PartBits& o) const noexcept {
#if defined(__SSE2__)
            const __m128i l = _mm_cmpeq_epi32(_mm_castps_si128(lo), _mm_castps_si128(o.lo));
            const __m128i h = _mm_cmpeq_epi32(_mm_castps_si128(hi), _mm_castps_si128(o.hi));
            return _mm_movemask_epi8(_mm_and_si128(l, h)) == 0xFFFF;
#else
            return std::memcmp(v, o.v, sizeof v) == 0;
#endif
        }
        // calcOffset's parts: translations and rotations added, scales multiplied.
        PartBits offsetBy(const PartBits& o) const noexcept {
#if defined(__SSE2__)
            return {_mm_add_ps(lo, o.lo), _mm_shuffle_ps(_mm_add_ps(hi, o.hi), _mm_mul_ps(hi, o.hi), _MM_SHUFFLE(3, 2, 1, 0))};
#else
            PartBits r;
            for (int i = 0; i < 6; ++i) r.v[i] = v[i] + o.v[i];
            for (int i = 6; i < 8; ++i) r.v[i] = v[i] * o.v[i];
            return r;
#endif
        }
        // Writes the parts into t (its matrix is left as it was).
        void storeInto(Transform& t) const noexcept {
            float* p = &t.translation.x;  // the eight floats of the parts, in a row (see load)
#if defined(__SSE2__)
            _mm_storeu_ps(p, lo);
            _mm_storeu_ps(p + 4, hi);
#else
            std::memcpy(p, v, sizeof v);
#endif
        }

    private:
        // The eight floats from p on: the parts and the built parts are each
        // a vec3, a vec3 and a vec2 declared in a row (no padding between).
        static PartBits load(const float* p) noexcept {
            static_assert(sizeof(vec3) == 3 * sizeof(float) && sizeof(vec2) == 2 * sizeof(float));
#if defined(__SSE2__)
            return {_mm_loadu_ps(p), _mm_loadu_ps(p + 4)};
#else
            PartBits b;
            std::memcpy(b.v, p, sizeof b.v);
            return b;
#endif
        }
    };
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
    // Parts already at rest are not written again: the per-frame reset of
    // every node's offsets then leaves their memory clean.
    void clear() noexcept {
        const Transform rest;
        if (PartBits::of(*this).sameBits(PartBits::of(rest))) return;
        translation = rest.translation;
        rotation = rest.rotation;
        scale = rest.scale;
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
    void markUnbuilt() noexcept {
        constexpr std::uint32_t kUnbuiltBits = 0x7F8DEAD1u;  // signalling NaN, payload 0xDEAD1
        std::memcpy(&builtTranslation_.x, &kUnbuiltBits, sizeof kUnbuiltBits);
    }

    // The parts the matrix was built from. A new transform's matrix is the
    // identity, which is exactly what the default parts build; a transform
    // made from other parts differs from these and rebuilds on update.
    vec3 builtTranslation_{0.0f, 0.0f, 0.0f};
    vec3 builtRotation_{0.0f, 0.0f, 0.0f};
    vec2 builtScale_{1.0f, 1.0f};
    mat4 matrix_ = mat4::identity();
};
static_assert(sizeof(Transform) == 128);

// The product's matrix is the generic mat4 product (each element summed in
// increasing k from 0), and its translation the row sums of that matrix in
// the order m * (1, 1, 1, 1) adds them (x * 1 is exact, so the products by 1
// are left out). With SSE both run on four lanes at once: the rows of the
// product from broadcasts of b's elements times a's rows, the translation
// from the transposed product; the rotations and scales are calcOffset's
// lanes of the two transforms' parts, and the parts are stored as two
// vectors. Always inlined: it is most of the work of the world-transform
// pass.
[[gnu::always_inline]] inline void Transform::multiplyInto(const Transform& a, const Transform& b, Transform& out) {
#if defined(__SSE2__)
    const PartBits parts = PartBits::of(a).offsetBy(PartBits::of(b));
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
    // (t.x, t.y, t.z, rotation.x): the translation's lanes, then the sum's last.
    const __m128 zr = _mm_shuffle_ps(t, parts.lo, _MM_SHUFFLE(3, 3, 2, 2));
    PartBits{_mm_shuffle_ps(t, zr, _MM_SHUFFLE(2, 0, 1, 0)), parts.hi}.storeInto(out);
#else
    const mat4 m = b.matrix_ * a.matrix_;
    out.matrix_ = m;
    const vec4 t = m * vec4(1.0f, 1.0f, 1.0f, 1.0f);
    out.translation = vec3(t.x, t.y, t.z);
    out.rotation = a.rotation + b.rotation;
    out.scale = a.scale * b.scale;
#endif
    out.markUnbuilt();
}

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
