/*
 * Paints into a grid of float RGBA pixels and turns that grid into a PNG file. Drawing goes
 * through blend, add and set, which keep straight alpha and leave colour unclamped, so light can
 * pile up past 1 between steps. Values are clamped, dithered and cut to bytes in pixels();
 * writePNG then filters those bytes row by row, compresses them in one piece and writes the
 * chunks. The noise, gradient and polygon functions keep no state and depend on their arguments
 * alone.
 */
#include "canvas.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include <zlib.h>

namespace demo {

namespace {

// Casting to unsigned first makes negative lattice coordinates and overflowing products wrap in a
// defined way, so a lattice point gets the same value on every run.
float hash01(std::int32_t x, std::int32_t y, std::uint32_t seed) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u +
                      seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // 24 bits fit a float exactly, and dividing by 2^24 - 1 lets the result reach both 0 and 1.
    return static_cast<float>(h & 0xFFFFFF) / 16777215.0f;
}

}  // namespace

float valueNoise(float x, float y, float cell, std::uint32_t seed) {
    const float fx = x / cell, fy = y / cell;
    // Floor, not truncation, keeps cells even across zero: x = -3 with cell 10 gives fx = -0.3, ix
    // = -1 and a position of 0.7 inside that cell, which smoothstep eases to 0.784.
    const auto ix = static_cast<std::int32_t>(std::floor(fx)), iy = static_cast<std::int32_t>(std::floor(fy));
    const float tx = smoothstep(0, 1, fx - static_cast<float>(ix)), ty = smoothstep(0, 1, fy - static_cast<float>(iy));
    const float a = hash01(ix, iy, seed), b = hash01(ix + 1, iy, seed);
    const float c = hash01(ix, iy + 1, seed), d = hash01(ix + 1, iy + 1, seed);
    // Blends along x on the upper and lower cell edges, then between the two along y. Neighbouring
    // cells hash the same shared corners, so the noise has no jump at a cell border.
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// The stops must be non-empty and sorted by position; t outside their range takes the nearest end
// colour. Two stops at one position make a hard step: t exactly there takes the first, anything
// above it starts from the second.
Colour gradient(const std::vector<Stop>& stops, float t) {
    if (t <= stops.front().at) return stops.front().colour;
    for (std::size_t i = 1; i < stops.size(); ++i)
        if (t <= stops[i].at) {
            const float span = stops[i].at - stops[i - 1].at;
            // With stops at 0 and 0.5, t = 0.125 gives u = 0.25, eased to about 0.156.
            const float u = span > 0 ? (t - stops[i - 1].at) / span : 1;
            return mix(stops[i - 1].colour, stops[i].colour, smoothstep(0, 1, u));
        }
    return stops.back().colour;
}

// Starts as transparent black, four floats to a pixel.
Canvas::Canvas(int width, int height)
    : width_(width), height_(height), px_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0.0f) {}

Colour Canvas::colour(int x, int y) const {
    const std::size_t i = index(x, y);
    return {px_[i], px_[i + 1], px_[i + 2]};
}

// Replaces the pixel, alpha included, without a bounds check: x and y must lie inside the canvas,
// as for colour().
void Canvas::set(int x, int y, Colour c, float a) {
    const std::size_t i = index(x, y);
    px_[i] = c.r;
    px_[i + 1] = c.g;
    px_[i + 2] = c.b;
    px_[i + 3] = a;
}

void Canvas::blend(int x, int y, Colour c, float a) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || a <= 0) return;
    const std::size_t i = index(x, y);
    const float da = px_[i + 3];
    const float outA = a + da * (1 - a);
    if (outA <= 0) return;
    // The old colour's remaining weight. Stored colour is not multiplied by alpha, hence the
    // division by outA: white at 0.5 over black at 0.5 gives outA = 0.75, k = 0.25 and a channel
    // of 0.5 / 0.75 = 0.667.
    const float k = da * (1 - a);
    px_[i] = (c.r * a + px_[i] * k) / outA;
    px_[i + 1] = (c.g * a + px_[i + 1] * k) / outA;
    px_[i + 2] = (c.b * a + px_[i + 2] * k) / outA;
    px_[i + 3] = outA;
}

// Alpha stays as it was, so light added to a transparent pixel does not make it visible.
void Canvas::add(int x, int y, Colour c, float amount) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    const std::size_t i = index(x, y);
    px_[i] += c.r * amount;
    px_[i + 1] += c.g * amount;
    px_[i + 2] += c.b * amount;
}

void Canvas::glow(float cx, float cy, float radius, Colour c, float amount) {
    // The 0.002 cutoff below falls at about 2.5 radii, so a box of 3 radii clips nothing that
    // would be drawn.
    const float reach = radius * 3;
    const int x0 = std::max(0, static_cast<int>(cx - reach)), x1 = std::min(width_, static_cast<int>(cx + reach) + 1);
    const int y0 = std::max(0, static_cast<int>(cy - reach)), y1 = std::min(height_, static_cast<int>(cy + reach) + 1);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const float dx = (static_cast<float>(x) + 0.5f - cx) / radius;
            const float dy = (static_cast<float>(y) + 0.5f - cy) / radius;
            const float f = std::exp(-(dx * dx + dy * dy));
            if (f > 0.002f) add(x, y, c, amount * f);
        }
}

std::vector<std::uint8_t> Canvas::pixels(int channels) const {
    // A 4 x 4 Bayer matrix spreads the rounding error of smooth gradients.
    static constexpr int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) *
                                  static_cast<std::size_t>(channels));
    std::size_t o = 0;
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            const std::size_t i = index(x, y);
            // Thresholds run from 1/32 to 31/32. A level of 100.25 rounds up to 101 only where the
            // matrix holds 12 or more, 4 cells in 16, so the average stays 100.25. The offset
            // stays under half a level, so exact 0 and 255 are unchanged.
            const float dither = (static_cast<float>(bayer[y & 3][x & 3]) + 0.5f) / 16.0f;
            // All channels share one threshold, so greys stay grey. With 3 channels alpha is
            // dropped, not composited over anything.
            for (int c = 0; c < channels; ++c) {
                const float v = clamp01(px_[i + static_cast<std::size_t>(c)]) * 255.0f + dither - 0.5f;
                out[o++] = static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
            }
        }
    return out;
}

float sdConvex(float x, float y, const std::vector<std::pair<float, float>>& points) {
    // The largest signed distance to the edges' lines, with every edge
    // oriented so that the inside is negative.
    float area = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const auto& a = points[i];
        const auto& b = points[(i + 1) % points.size()];
        area += a.first * b.second - b.first * a.second;
    }
    // The sum is twice the signed area; its sign tells the winding, which decides the side the
    // normals point to.
    const float orient = area > 0 ? 1.0f : -1.0f;
    float d = -1e9f;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const auto& a = points[i];
        const auto& b = points[(i + 1) % points.size()];
        const float ex = b.first - a.first, ey = b.second - a.second;
        const float len = std::hypot(ex, ey);
        // A repeated point gives an edge without direction, and dividing by its length would spoil
        // the result.
        if (len <= 0) continue;
        // Outward normal.
        const float nx = orient * ey / len, ny = -orient * ex / len;
        // In a square from (0, 0) to (10, 10), the point (5, 2) gets -2 from the top edge. Past a
        // corner the value falls short of the true distance: (13, 14) gives 4, not 5.
        d = std::max(d, (x - a.first) * nx + (y - a.second) * ny);
    }
    return d;
}

namespace {

// The PNG filter of one row that the usual heuristic prefers: the smallest
// sum of the filtered bytes taken as signed values.
void filterRow(const std::uint8_t* row, const std::uint8_t* above, std::size_t length, int bpp,
               std::vector<std::uint8_t>& out) {
    std::array<std::vector<std::uint8_t>, 5> candidates;
    std::size_t best = 0;
    long bestScore = -1;
    for (std::size_t filter = 0; filter < 5; ++filter) {
        std::vector<std::uint8_t>& f = candidates[filter];
        f.resize(length);
        long score = 0;
        for (std::size_t i = 0; i < length; ++i) {
            // Left, above and upper-left neighbours, zero outside the image. They are read from
            // unfiltered bytes because a decoder has already restored those when it reaches this
            // one.
            const int a = i >= static_cast<std::size_t>(bpp) ? row[i - static_cast<std::size_t>(bpp)] : 0;
            const int b = above ? above[i] : 0;
            const int c = (above && i >= static_cast<std::size_t>(bpp)) ? above[i - static_cast<std::size_t>(bpp)] : 0;
            int predicted = 0;
            switch (filter) {
            case 1: predicted = a; break;
            case 2: predicted = b; break;
            case 3: predicted = (a + b) / 2; break;
            case 4: {
                // The Paeth predictor: with a = 10, b = 20, c = 10, p is 20 and b is nearest. Ties
                // must go to a, then b, then c, or decoders would restore other bytes.
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                break;
            }
            default: break;
            }
            // The difference wraps modulo 256: 3 - 5 is stored as 254 and scored as 2.
            f[i] = static_cast<std::uint8_t>(row[i] - predicted);
            score += std::abs(static_cast<int>(static_cast<std::int8_t>(f[i])));
        }
        // A tie keeps the lower filter number; -1 means nothing is scored yet.
        if (bestScore < 0 || score < bestScore) {
            bestScore = score;
            best = filter;
        }
    }
    out.push_back(static_cast<std::uint8_t>(best));
    out.insert(out.end(), candidates[best].begin(), candidates[best].end());
}

void putChunk(std::ofstream& file, const char* type, const std::vector<std::uint8_t>& data) {
    const auto be32 = [&](std::uint32_t v) {
        const char bytes[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                               static_cast<char>(v)};
        file.write(bytes, 4);
    };
    // The length counts the data alone, while the checksum covers type and data. Both are
    // big-endian.
    be32(static_cast<std::uint32_t>(data.size()));
    file.write(type, 4);
    file.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    // (zlib treats a null buffer as a request for the initial value.)
    if (!data.empty()) crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    be32(static_cast<std::uint32_t>(crc));
}

}  // namespace

// PNG written here rather than through the engine's image writer: zlib's
// best compression with per-row filters gives files about half the size,
// and the art is committed.
void writePNG(const std::string& path, const Canvas& canvas, int channels) {
    const std::vector<std::uint8_t> pixels = canvas.pixels(channels);
    const auto width = static_cast<std::size_t>(canvas.width());
    const std::size_t stride = width * static_cast<std::size_t>(channels);
    std::vector<std::uint8_t> filtered;
    // Each row gains one leading byte, its filter number.
    filtered.reserve((stride + 1) * static_cast<std::size_t>(canvas.height()));
    for (int y = 0; y < canvas.height(); ++y) {
        const std::uint8_t* row = pixels.data() + static_cast<std::size_t>(y) * stride;
        filterRow(row, y > 0 ? row - stride : nullptr, stride, channels, filtered);
    }
    // Worst-case size; compress2 overwrites it with the real one, to which the buffer is then cut.
    uLongf packedSize = compressBound(static_cast<uLong>(filtered.size()));
    std::vector<std::uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, filtered.data(), static_cast<uLong>(filtered.size()), Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("cannot compress " + path);
    packed.resize(packedSize);

    // Opened only after compression has succeeded, so a failure there leaves an existing file
    // untouched.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) throw std::runtime_error("cannot write " + path);
    file.write("\x89PNG\r\n\x1a\n", 8);
    const auto w = static_cast<std::uint32_t>(canvas.width()), h = static_cast<std::uint32_t>(canvas.height());
    const std::vector<std::uint8_t> header = {
        static_cast<std::uint8_t>(w >> 24), static_cast<std::uint8_t>(w >> 16), static_cast<std::uint8_t>(w >> 8),
        static_cast<std::uint8_t>(w),       static_cast<std::uint8_t>(h >> 24), static_cast<std::uint8_t>(h >> 16),
        static_cast<std::uint8_t>(h >> 8),  static_cast<std::uint8_t>(h),
        8,                                                  // bits per channel
        static_cast<std::uint8_t>(channels == 4 ? 6 : 2),  // RGBA or RGB
        0, 0, 0};
    putChunk(file, "IHDR", header);
    putChunk(file, "IDAT", packed);
    putChunk(file, "IEND", {});
    if (!file) throw std::runtime_error("cannot write " + path);
}

}  // namespace demo
