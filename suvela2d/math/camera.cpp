#include "suvela2d/math/camera.hpp"

#include <cmath>
#include <cstdint>

#include "suvela2d/core/render.hpp"

namespace sv {

using svmath::mat4;
using svmath::vec2;

svmath::vec2i Camera::rendererViewport() {
    std::int32_t w = 0, h = 0;
    svGetViewport(w, h);
    return svmath::vec2i(w, h);
}

vec2 Camera::getRealSize(svmath::vec2i viewport) const {
    return vec2(static_cast<float>(viewport.x) / scale.x, static_cast<float>(viewport.y) / scale.y);
}

vec2 Camera::getCenterOffset(svmath::vec2i viewport) const { return getRealSize(viewport) / 2.0f; }

mat4 Camera::matrix(svmath::vec2i viewport) {
    if (!std::isfinite(position.x) || !std::isfinite(position.y)) position = vec2(0.0f, 0.0f);
    if (!std::isfinite(scale.x) || !std::isfinite(scale.y)) scale = vec2(1.0f, 1.0f);
    if (!std::isfinite(rotation)) rotation = 0.0f;
    const vec2 size = getRealSize(viewport);
    if (!std::isfinite(size.x) || !std::isfinite(size.y)) return mat4::identity();
    const vec2 origin(size.x * 0.5f, size.y * 0.5f);
    // An 800x600 viewport at scale 2 shows 400x300, so the origin is (200, 150). The -32767 puts
    // puppet z 0 near the middle of the 0 to 65535 depth range.
    return mat4::orthographic(0.0f, size.x, size.y, 0.0f, 0.0f, 65535.0f) *
           mat4::translation(origin.x, origin.y, 0.0f) * mat4::zRotation(rotation) *
           mat4::translation(position.x, position.y, -32767.0f);
}

}  // namespace sv
