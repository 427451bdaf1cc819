#pragma once
// A small software painter for the demo game's art: a float RGBA canvas and
// anti-aliased shapes given by signed distance functions, gradients, glows
// and a reproducible random generator.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace demo {

struct Colour {
    float r = 0, g = 0, b = 0;
};

inline Colour mix(Colour a, Colour b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
inline Colour scale(Colour c, float s) { return {c.r * s, c.g * s, c.b * s}; }

inline float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
inline float smoothstep(float edge0, float edge1, float x) {
    const float t = clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3 - 2 * t);
}

// A reproducible generator (SplitMix64): the same art on every machine.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    float unit() { return static_cast<float>(next() >> 40) / 16777216.0f; }
    float range(float lo, float hi) { return lo + (hi - lo) * unit(); }

private:
    std::uint64_t state_;
};

// Smooth value noise in [0, 1] over a lattice of the given cell size.
float valueNoise(float x, float y, float cell, std::uint32_t seed);

// A gradient through colour stops at positions in [0, 1].
struct Stop {
    float at;
    Colour colour;
};
Colour gradient(const std::vector<Stop>& stops, float t);

class Canvas {
public:
    Canvas(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }

    // Straight-alpha colour and coverage of one pixel.
    Colour colour(int x, int y) const;
    float alpha(int x, int y) const { return px_[index(x, y) + 3]; }

    // Lays `c` over the pixel with opacity `a` (straight alpha, "over").
    void blend(int x, int y, Colour c, float a);
    // Adds light to the pixel's colour (glows).
    void add(int x, int y, Colour c, float amount);
    void set(int x, int y, Colour c, float a);

    // Fills the whole canvas row by row: colour of a row from its y in [0, 1].
    template <class F>
    void fillRows(F colourAt) {
        for (int y = 0; y < height_; ++y) {
            const Colour c = colourAt((static_cast<float>(y) + 0.5f) / static_cast<float>(height_));
            for (int x = 0; x < width_; ++x) set(x, y, c, 1);
        }
    }

    // Paints the shape whose signed distance (pixels, negative inside) at a
    // pixel centre is `sdf(x, y)`, within the box [x0, x1) x [y0, y1), with an
    // anti-aliased edge `feather` pixels wide; `paint(x, y)` gives the colour.
    template <class Sdf, class Paint>
    void fill(float x0, float y0, float x1, float y1, Sdf sdf, Paint paint, float opacity = 1,
              float feather = 1) {
        const int ix0 = std::max(0, static_cast<int>(std::floor(x0)));
        const int iy0 = std::max(0, static_cast<int>(std::floor(y0)));
        const int ix1 = std::min(width_, static_cast<int>(std::ceil(x1)));
        const int iy1 = std::min(height_, static_cast<int>(std::ceil(y1)));
        for (int y = iy0; y < iy1; ++y)
            for (int x = ix0; x < ix1; ++x) {
                const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
                const float d = sdf(px, py);
                const float cover = clamp01(0.5f - d / feather);
                if (cover > 0) blend(x, y, paint(px, py), cover * opacity);
            }
    }

    // A soft radial light: amount * exp(-(d / radius)^2) added around (cx, cy).
    void glow(float cx, float cy, float radius, Colour c, float amount);

    // 8-bit pixels with an ordered dither against banding; 3 or 4 channels.
    std::vector<std::uint8_t> pixels(int channels) const;

private:
    std::size_t index(int x, int y) const {
        return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 4;
    }
    int width_, height_;
    std::vector<float> px_;
};

// Signed distances.
inline float sdCircle(float x, float y, float cx, float cy, float r) { return std::hypot(x - cx, y - cy) - r; }
inline float sdEllipse(float x, float y, float cx, float cy, float rx, float ry) {
    // Not exact, but close enough near the edge for anti-aliasing.
    const float nx = (x - cx) / rx, ny = (y - cy) / ry;
    const float k = std::sqrt(nx * nx + ny * ny);
    const float grad = std::sqrt(nx * nx / (rx * rx) + ny * ny / (ry * ry));
    return grad > 0 ? (k - 1) * k / grad : -std::min(rx, ry);
}
inline float sdRoundBox(float x, float y, float x0, float y0, float x1, float y1, float r) {
    const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    const float hx = (x1 - x0) / 2 - r, hy = (y1 - y0) / 2 - r;
    const float qx = std::abs(x - cx) - hx, qy = std::abs(y - cy) - hy;
    const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::hypot(ox, oy) + std::min(std::max(qx, qy), 0.0f) - r;
}
// A convex polygon given clockwise or counter-clockwise.
float sdConvex(float x, float y, const std::vector<std::pair<float, float>>& points);

// Writes an 8-bit RGB (3 channels) or RGBA (4) PNG. Throws std::runtime_error
// on failure.
void writePNG(const std::string& path, const Canvas& canvas, int channels);

}  // namespace demo
