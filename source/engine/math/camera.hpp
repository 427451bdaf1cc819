#pragma once
// Cameras: Camera2D maps logical 2D units (y down, origin top left) onto the
// bound render target; Camera is a perspective camera over a Transform. The
// camera target size is the logical size of the drawing area.

#include <cstdint>
#include <memory>

#include "svmath/linalg.hpp"

namespace ov {

class Transform;

// The logical size of the drawing area; the 2D cameras project it onto the
// viewport.
extern std::int32_t cameraTargetWidth;
extern std::int32_t cameraTargetHeight;

// Sets the camera target only; the GL viewport is untouched.
void ovSetCameraTargetSize(std::int32_t width, std::int32_t height);
inline std::int32_t ovCameraViewWidth() { return cameraTargetWidth; }
inline std::int32_t ovCameraViewHeight() { return cameraTargetHeight; }

class Camera2D {
public:
    Camera2D() = default;
    virtual ~Camera2D() = default;

    // orthographic(0, target width, target height, 0, 0, max(viewport w, h))
    // times translation(position, -10).
    virtual svmath::mat4 matrix() const;

    svmath::vec2 position = svmath::vec2(0, 0);
};

class Camera {
public:
    // fov 90 and the default transform (as Camera(nullptr)).
    Camera();
    // The transform given, or a new one at the origin when none is.
    explicit Camera(std::shared_ptr<Transform> transform);
    virtual ~Camera() = default;

    // The perspective frustum (near 0.1, far 50) times the transform's matrix.
    virtual svmath::mat4 matrix() const;
    svmath::mat4 g_matrix() const { return matrix(); }

    float fov = 90;
    std::shared_ptr<Transform> transform;
};

// Frame-rate independent easing: (current - target) * 0.0001^(delta * speed)
// + target, the power in extended precision.
float dampen(float current, float target, float delta, float speed);
svmath::vec2 dampen(svmath::vec2 current, svmath::vec2 target, float delta, float speed);

}  // namespace ov
