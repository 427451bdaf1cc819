/*
 * Stateless helpers: easing by exponential decay, a rectangle test and a segment crossing test.
 */
#include "suvela2d/math/math.hpp"

#include <cmath>

namespace sv {

float dampen(float pos, float target, double delta, double speed) {
    const float diff = pos - target;
    // With delta * speed at 1 a thousandth of the difference remains; two steps of 0.5 multiply to
    // the same factor.
    return static_cast<float>(static_cast<double>(target) +
                              static_cast<double>(diff) * std::pow(0.001, delta * speed));
}

bool contains(const svmath::vec4& r, const svmath::vec2& p) {
    return p.x >= r.x && p.y >= r.y && p.x <= r.x + r.z && p.y <= r.y + r.w;
}

bool areLineSegmentsIntersecting(const svmath::vec2& a, const svmath::vec2& b, const svmath::vec2& c,
                                 const svmath::vec2& d) {
    const float denom = (b.x - a.x) * (d.y - c.y) - (b.y - a.y) * (d.x - c.x);
    if (denom == 0.0f) return false;
    // ua and ub are the crossing's fractions along a-b and c-d: (0,0)-(2,2) against (0,2)-(2,0)
    // has denom -8 and gives 0.5 for both.
    const float ua = ((a.y - c.y) * (d.x - c.x) - (a.x - c.x) * (d.y - c.y)) / denom;
    const float ub = ((a.y - c.y) * (b.x - a.x) - (a.x - c.x) * (b.y - a.y)) / denom;
    constexpr float lo = 0.00001f, hi = 0.99999f;
    return ua > lo && ua < hi && ub > lo && ub < hi;
}

}  // namespace sv
