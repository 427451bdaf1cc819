#pragma once
// Helpers of the text GL tests: the font system over the shared GL fixture,
// an off-screen target whose pixels are logical units, and the box of the lit
// pixels read back from it.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "bind/freetype.hpp"
#include "bind/gl.hpp"
#include "engine/gl_fixture.hpp"
#include "engine/render/render.hpp"
#include "engine/render/texture/font.hpp"

namespace ov::test {

// The GL fixture plus FreeType and the font system, once per process.
inline void ensureFonts() {
    ensureGL();
    static const bool ready = [] {
        if (bind::loadFreeType() != bind::LoadResult::Loaded) {
            std::fprintf(stderr, "text test: FreeType not loadable\n");
            std::abort();
        }
        initFontSystem();
        return true;
    }();
    (void)ready;
}

// A box of pixels: [left, right) x [top, bottom), y down from the top.
struct PixelBox {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const PixelBox&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const PixelBox& b) {
    return os << "[" << b.left << ", " << b.right << ") x [" << b.top << ", " << b.bottom << ")";
}

// An RGBA8 framebuffer of its own; bound, one pixel is one logical unit.
class TextTarget {
public:
    TextTarget(int width, int height) : width_(width), height_(height) {
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    }
    ~TextTarget() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo_);
        glDeleteTextures(1, &texture_);
    }
    TextTarget(const TextTarget&) = delete;
    TextTarget& operator=(const TextTarget&) = delete;

    // Binds and clears to transparent black.
    void begin() {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        ovViewport(0, 0, width_, height_);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // The pixels, top row first.
    std::vector<std::uint8_t> pixels() const {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        return flipRows(readPixels(0, 0, width_, height_), width_, height_);
    }

    int width() const { return width_; }
    int height() const { return height_; }

    static std::vector<std::uint8_t> flipRows(const std::vector<std::uint8_t>& bottomUp, int width,
                                              int height) {
        std::vector<std::uint8_t> out(bottomUp.size());
        const std::size_t row = static_cast<std::size_t>(width) * 4;
        for (int y = 0; y < height; ++y)
            std::copy_n(bottomUp.begin() + static_cast<std::ptrdiff_t>(y * row), row,
                        out.begin() + static_cast<std::ptrdiff_t>((height - 1 - y) * row));
        return out;
    }

private:
    int width_, height_;
    GLuint texture_ = 0, fbo_ = 0;
};

// The box of every pixel whose `channel` is above 0 inside `within` (the
// whole image when empty); top row first RGBA pixels. Alpha sees any text on
// a transparent target; red sees white text on an opaque black one.
enum Channel { Red = 0, Alpha = 3 };
inline PixelBox litBox(const std::vector<std::uint8_t>& rgba, int width, int height, PixelBox within = {},
                       Channel channel = Alpha) {
    if (within.empty()) within = {0, 0, width, height};
    PixelBox box{within.right, within.bottom, within.left, within.top};
    for (int y = within.top; y < within.bottom; ++y)
        for (int x = within.left; x < within.right; ++x)
            if (rgba[(static_cast<std::size_t>(y) * width + x) * 4 + channel] > 0) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x + 1);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y + 1);
            }
    return box.empty() ? PixelBox{} : box;
}

}  // namespace ov::test
