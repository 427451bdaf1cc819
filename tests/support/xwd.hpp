#pragma once
// Screenshots of a window taken from outside the process with xwd, and the
// reader of xwd's file format (a big-endian header of 25 32-bit fields, the
// window name, the colour map, then the pixel rows).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/display.hpp"

namespace ovtest {

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
    // Every channel within `tolerance` of the other's.
    bool near(const Rgb& o, int tolerance) const {
        return std::abs(r - o.r) <= tolerance && std::abs(g - o.g) <= tolerance && std::abs(b - o.b) <= tolerance;
    }
};
inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

class Screenshot {
public:
    int width() const { return width_; }
    int height() const { return height_; }
    Rgb at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
        return pixels_[static_cast<std::size_t>(y) * width_ + x];
    }
    // Pixels of the rectangle that satisfy `pred`.
    template <class Pred>
    int count(int x0, int y0, int w, int h, Pred pred) const {
        int n = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                if (pred(at(x, y))) ++n;
        return n;
    }

    // Parses an xwd dump of a TrueColor window (24 or 32 bits per pixel).
    static std::optional<Screenshot> parse(const std::string& data) {
        auto u32 = [&](std::size_t off) -> std::uint32_t {
            const auto* p = reinterpret_cast<const unsigned char*>(data.data()) + off;
            return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
        };
        if (data.size() < 100) return std::nullopt;
        const std::uint32_t headerSize = u32(0), version = u32(4), format = u32(8);
        const std::uint32_t width = u32(16), height = u32(20), byteOrder = u32(28);
        const std::uint32_t bitsPerPixel = u32(44), bytesPerLine = u32(48);
        const std::uint32_t redMask = u32(56), greenMask = u32(60), blueMask = u32(64), ncolors = u32(76);
        if (version != 7 || format != 2 || (bitsPerPixel != 24 && bitsPerPixel != 32)) return std::nullopt;
        if (width == 0 || height == 0 || width > 16384 || height > 16384 || ncolors > 65536) return std::nullopt;
        const std::size_t start = std::size_t(headerSize) + std::size_t(ncolors) * 12;
        if (bytesPerLine < width * (bitsPerPixel / 8) || data.size() < start + std::size_t(bytesPerLine) * height)
            return std::nullopt;
        auto channel = [](std::uint32_t v, std::uint32_t mask) {
            if (mask == 0) return 0;
            int shift = 0;
            while (((mask >> shift) & 1u) == 0) ++shift;
            const std::uint32_t max = mask >> shift;
            return static_cast<int>(((v & mask) >> shift) * 255 / max);
        };
        Screenshot s;
        s.width_ = static_cast<int>(width);
        s.height_ = static_cast<int>(height);
        s.pixels_.resize(std::size_t(width) * height);
        const std::size_t bytes = bitsPerPixel / 8;
        for (std::uint32_t y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const unsigned char*>(data.data()) + start + std::size_t(y) * bytesPerLine;
            for (std::uint32_t x = 0; x < width; ++x) {
                const unsigned char* p = row + x * bytes;
                std::uint32_t v = 0;
                for (std::size_t i = 0; i < bytes; ++i)
                    v |= std::uint32_t(p[i]) << (8 * (byteOrder == 0 ? i : bytes - 1 - i));
                s.pixels_[std::size_t(y) * width + x] =
                    Rgb{channel(v, redMask), channel(v, greenMask), channel(v, blueMask)};
            }
        }
        return s;
    }

private:
    int width_ = 0, height_ = 0;
    std::vector<Rgb> pixels_;
};

// A screenshot of the window (its contents as the X server holds them).
inline std::optional<Screenshot> screenshot(const VirtualDisplay& display, const std::string& window) {
    ProcessResult r = runOnDisplay(display, "xwd", {"-silent", "-id", window});
    if (r.status != 0) return std::nullopt;
    return Screenshot::parse(r.out);
}

// Takes screenshots until one satisfies `pred`; the last one taken.
template <class Pred>
std::optional<Screenshot> waitForScreen(const VirtualDisplay& display, const std::string& window, Pred pred,
                                        double seconds) {
    std::optional<Screenshot> last;
    waitFor(
        [&] {
            last = screenshot(display, window);
            return last && pred(*last);
        },
        seconds);
    return last;
}

}  // namespace ovtest
