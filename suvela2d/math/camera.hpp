// The 2D orthographic camera that turns puppet space into the clip space of
// the render target. The forms without arguments read the size of the
// renderer's viewport (svGetViewport); the others take a size, so that a
// camera can be used for any target and holds no GL state itself.
#pragma once

#include "svmath/linalg.hpp"

namespace sv {

class Camera {
public:
    svmath::vec2 position{0.0f, 0.0f};  // the target's centre shows the point -position
    float rotation = 0.0f;              // about z, radians
    svmath::vec2 scale{1.0f, 1.0f};     // zoom: 2 shows half the extent

    virtual ~Camera() = default;

    // (viewport width / scale.x, viewport height / scale.y).
    virtual svmath::vec2 getRealSize(svmath::vec2i viewport) const;
    // getRealSize / 2.
    virtual svmath::vec2 getCenterOffset(svmath::vec2i viewport) const;
    // orthographic(0, w, h, 0, 0, 65535) * translation(w/2, h/2, 0) *
    // zRotation(rotation) * translation(position, -32767), w and h the real
    // size. Non-finite fields are first repaired in place (position (0, 0),
    // scale (1, 1), rotation 0); a real size that is not finite (a zero scale)
    // gives the identity.
    virtual svmath::mat4 matrix(svmath::vec2i viewport);

    // The forms above with the renderer's viewport size (0 by 0 before the
    // renderer starts).
    svmath::vec2 getRealSize() const { return getRealSize(rendererViewport()); }
    svmath::vec2 getCenterOffset() const { return getCenterOffset(rendererViewport()); }
    svmath::mat4 matrix() { return matrix(rendererViewport()); }

private:
    static svmath::vec2i rendererViewport();
};

}  // namespace sv
