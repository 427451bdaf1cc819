// Small geometry and easing helpers of the puppet library.
#pragma once

#include "svmath/linalg.hpp"

namespace sv {

// target + (pos - target) * 0.001^(delta * speed): the difference in float,
// the power and the sum in double, rounded to float. Eases pos towards target
// independently of the frame rate.
float dampen(float pos, float target, double delta, double speed);

// The point lies in the rectangle (x, y, width, height), edges included.
bool contains(const svmath::vec4& rect, const svmath::vec2& point);

// Segments a-b and c-d cross strictly inside both (parallel segments and
// segments that only touch at an end point do not).
bool areLineSegmentsIntersecting(const svmath::vec2& a, const svmath::vec2& b, const svmath::vec2& c,
                                 const svmath::vec2& d);

}  // namespace sv
