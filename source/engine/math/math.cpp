/*
 * Turns a screen position into a world-space ray and finds where a ray enters an oriented box. The
 * two steps are independent and share only the Ray value, so a ray built by hand works as well.
 * Both are pure functions of their arguments and keep no state between calls.
 */
#include "engine/math/math.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ov {

namespace {
std::string number(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}
}  // namespace

std::string Ray::toString() const {
    return "origin=<" + number(origin.x) + ", " + number(origin.y) + ", " + number(origin.z) +
           "> dir=<" + number(direction.x) + ", " + number(direction.y) + ", " + number(direction.z) +
           ">";
}

Ray castScreenSpaceRay(svmath::vec2 screen, svmath::vec2 size, const svmath::mat4& viewProjection) {
    // Maps pixels to -1..1: on an 800 wide screen, x = 600 gives 600 / 400 - 1 = 0.5.
    double x = static_cast<double>(screen.x) / (static_cast<double>(size.x) * 0.5) - 1.0;
    double y = static_cast<double>(screen.y) / (static_cast<double>(size.y) * 0.5) - 1.0;
    x = std::clamp(x, -1.0, 1.0);
    // Screen y grows downwards, so the sign flips after clamping. Positions outside the screen
    // land on its edge.
    y = -std::clamp(y, -1.0, 1.0);
    const svmath::mat4 inverse = viewProjection.inverse();
    svmath::vec4 nearPoint = inverse * svmath::vec4(static_cast<float>(x), static_cast<float>(y), 0.0f, 1.0f);
    svmath::vec4 farPoint = inverse * svmath::vec4(static_cast<float>(x), static_cast<float>(y), 1.0f, 1.0f);
    // The divide by w must come before the subtraction below, as the two points generally have
    // different w.
    nearPoint = nearPoint / nearPoint.w;
    farPoint = farPoint / farPoint.w;
    Ray ray;
    ray.origin = nearPoint.xyz();
    ray.direction = (farPoint.xyz() - nearPoint.xyz()).normalized();
    return ray;
}

bool isRayIntersecting(const OBB& box, const Ray& ray, const svmath::mat4& model, float& distance) {
    // Starting at 0 rejects boxes wholly behind the origin; hits beyond 100000 count as misses.
    float tMin = 0;
    float tMax = 100000;
    const svmath::vec3 position(model[0][3], model[1][3], model[2][3]);
    const svmath::vec3 delta = position - ray.origin;
    const svmath::vec3 boxMin = box.min();
    const svmath::vec3 boxMax = box.max();
    for (int i = 0; i < 3; ++i) {
        const svmath::vec3 axis(model[0][i], model[1][i], model[2][i]);
        const float e = svmath::dot(axis, delta);
        const float f = svmath::dot(ray.direction, axis);
        if (std::fabs(f) > 0.0001f) {
            // With e = 5, bounds -1 and 1 and f = 1, the slab spans 4 to 6. With f = -1 it spans
            // -6 to -4 after the swap, which ends before tMin = 0, a miss.
            float t1 = (e + boxMin[i]) / f;
            float t2 = (e + boxMax[i]) / f;
            if (t1 > t2) std::swap(t1, t2);
            tMax = std::min(t2, tMax);
            tMin = std::max(t1, tMin);
            if (tMax < tMin) return false;
        } else if (e + boxMin[i] > 0.0f || e + boxMax[i] < 0.0f) {
            // Parallel to this slab: the ray keeps the coordinate -e along
            // the axis and never enters when that lies outside [min, max].
            return false;
        }
    }
    // Written only on a hit; a miss leaves the caller's value as it was.
    distance = tMin;
    return true;
}

}  // namespace ov
