/*
 * Builds the projection matrices of the 2D and perspective cameras and eases values over time.
 * Both cameras read the shared target size at each matrix() call, so it must be set before
 * drawing: it starts at 0 by 0, and Camera divides by its height.
 */
#include "engine/math/camera.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/math/transform.hpp"
#include "engine/render/render.hpp"

namespace ov {

std::int32_t cameraTargetWidth = 0;
std::int32_t cameraTargetHeight = 0;

void ovSetCameraTargetSize(std::int32_t width, std::int32_t height) {
    cameraTargetWidth = width;
    cameraTargetHeight = height;
}

svmath::mat4 Camera2D::matrix() const {
    const float far = static_cast<float>(std::max(viewportW, viewportH));
    return svmath::mat4::orthographic(0, static_cast<float>(cameraTargetWidth),
                                      static_cast<float>(cameraTargetHeight), 0, 0, far) *
           svmath::mat4::translation(position.x, position.y, -10);
}

Camera::Camera() : Camera(nullptr) {}

Camera::Camera(std::shared_ptr<Transform> t)
    : transform(t ? std::move(t) : std::make_shared<Transform>(nullptr)) {}

svmath::mat4 Camera::matrix() const {
    // The half-angle in radians gives the half-height at the near distance 0.1: fov 90 yields a
    // tangent of 1, so top is 0.1.
    const float top = static_cast<float>(std::tan(fov / 2.0f * (std::numbers::pi_v<float> / 180.0f))) * 0.1f;
    const float right = top * (static_cast<float>(cameraTargetWidth) / static_cast<float>(cameraTargetHeight));
    svmath::mat4 p;
    p.clear(0);
    p[0][0] = 0.2f / (2 * right);
    p[1][1] = 0.2f / (2 * top);
    p[2][2] = -50.1f / 49.9f;
    p[2][3] = -10.0f / 49.9f;
    p[3][2] = -1;
    return p * transform->matrix();
}

float dampen(float current, float target, float delta, float speed) {
    // Powers multiply, so two steps of 0.5 s at speed 1 leave 0.01 of the distance each, 0.0001
    // together, the same as one step of 1 s.
    const float factor = static_cast<float>(
        std::pow(0.0001L, static_cast<long double>(delta) * static_cast<long double>(speed)));
    return (current - target) * factor + target;
}

svmath::vec2 dampen(svmath::vec2 current, svmath::vec2 target, float delta, float speed) {
    return svmath::vec2(dampen(current.x, target.x, delta, speed),
                        dampen(current.y, target.y, delta, speed));
}

}  // namespace ov
