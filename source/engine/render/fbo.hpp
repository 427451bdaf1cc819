#pragma once
// The off-screen render target of the game: a logical size (the game's
// screen in logical units) and a real size of twice that in pixels.

#include <cstdint>

#include "svmath/linalg.hpp"

namespace ov {

class Window;

class Framebuffer {
public:
    // Creates the framebuffer with its colour texture and depth renderbuffer
    // and leaves it bound. Its GL objects live until the process ends.
    Framebuffer(Window& window, svmath::vec2i size);
    virtual ~Framebuffer() = default;
    Framebuffer(const Framebuffer&) = delete;
    Framebuffer& operator=(const Framebuffer&) = delete;

    // Binds it: viewport = real size, camera target = logical size.
    virtual void bind();
    // Binds the window: viewport and camera target = the window's size.
    virtual void unbind();
    // New logical size; the contents are undefined afterwards.
    virtual void resize(svmath::vec2i size);
    // Draws the colour texture letterboxed into the current viewport.
    virtual void renderToFit();
    virtual std::int32_t width() const;
    virtual std::int32_t height() const;
    virtual svmath::vec2i size() const;
    virtual std::int32_t realWidth() const;
    virtual std::int32_t realHeight() const;
    virtual svmath::vec2i realSize() const;

    std::uint32_t getTexId() const { return color_; }
    std::uint32_t fboId() const { return fbo_; }

    // The quad renderToFit draws for a viewport: (x, y, width, height).
    static svmath::vec4 fitArea(std::int32_t viewportWidth, std::int32_t viewportHeight,
                                std::int32_t realWidth, std::int32_t realHeight);

private:
    Window* window_;
    svmath::vec2i size_;
    svmath::vec2i realSize_;
    std::uint32_t fbo_ = 0;
    std::uint32_t color_ = 0;
    std::uint32_t depth_ = 0;
};

}  // namespace ov
