/*
 * Renders the game into a colour texture and depth buffer of twice the logical size, then scales
 * the picture into the viewport through GameBatch. A frame runs bind, drawing, unbind,
 * renderToFit. Binding either target switches the viewport and the camera target size along with
 * it, so that drawing code can keep to logical units.
 */
#include "engine/render/fbo.hpp"

#include <algorithm>

#include "bind/gl.hpp"
#include "engine/core/window.hpp"
#include "engine/math/camera.hpp"
#include "engine/render/batcher.hpp"
#include "engine/render/render.hpp"

namespace ov {

Framebuffer::Framebuffer(Window& window, svmath::vec2i size)
    : window_(&window), size_(size), realSize_(size.x * 2, size.y * 2) {
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);

    // Blending, culling and depth settings belong to the context, not to this framebuffer, so they
    // stay in force after construction.
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);

    glGenTextures(1, &color_);
    glBindTexture(GL_TEXTURE_2D, color_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, realSize_.x, realSize_.y, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The default minifying filter expects mipmaps; with only level 0 defined, the texture would
    // be incomplete without this.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);

    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT, realSize_.x, realSize_.y);

    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_, 0);
}

void Framebuffer::bind() {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    ovViewport(0, 0, realSize_.x, realSize_.y);
    ovSetCameraTargetSize(size_.x, size_.y);
}

// Returns to the window itself, not to whichever framebuffer was bound before, so binds do not
// nest.
void Framebuffer::unbind() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ovViewport(0, 0, window_->width(), window_->height());
    ovSetCameraTargetSize(window_->width(), window_->height());
}

// Reallocates the storage under the same GL names, so the attachments stay valid. Colour and depth
// must change together, as rendering covers only the area they share. The viewport and camera
// target keep their old size until the next bind.
void Framebuffer::resize(svmath::vec2i size) {
    size_ = size;
    realSize_ = svmath::vec2i(size.x * 2, size.y * 2);
    glBindTexture(GL_TEXTURE_2D, color_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, realSize_.x, realSize_.y, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT, realSize_.x, realSize_.y);
}

// The smaller scale makes the whole picture fit, and the spare space is split evenly. A 1280x720
// picture in a 1920x1200 viewport has scales 1.5 and 1.67; 1.5 gives 1920x1080 with y = (1200 -
// 1080) / 2 = 60. The real size divides, so it must not be zero.
svmath::vec4 Framebuffer::fitArea(std::int32_t viewportWidth, std::int32_t viewportHeight,
                                  std::int32_t realWidth, std::int32_t realHeight) {
    const double sx = static_cast<double>(viewportWidth) / static_cast<double>(realWidth);
    const double sy = static_cast<double>(viewportHeight) / static_cast<double>(realHeight);
    const double scale = std::min(sy, sx);
    const float width = static_cast<float>(static_cast<double>(realWidth) * scale);
    const float height = static_cast<float>(static_cast<double>(realHeight) * scale);
    float x = 0, y = 0;
    if (sx > sy) x = (static_cast<float>(viewportWidth) - width) * 0.5f;
    if (sy > sx) y = (static_cast<float>(viewportHeight) - height) * 0.5f;
    return svmath::vec4(x, y, width, height);
}

void Framebuffer::renderToFit() {
    GameBatch->draw(*this, fitArea(viewportW, viewportH, realSize_.x, realSize_.y), wholeSource,
                    svmath::vec2(0, 0), 0, SpriteFlip::None, svmath::vec4(1));
}

std::int32_t Framebuffer::width() const { return size_.x; }
std::int32_t Framebuffer::height() const { return size_.y; }
svmath::vec2i Framebuffer::size() const { return size_; }
std::int32_t Framebuffer::realWidth() const { return realSize_.x; }
std::int32_t Framebuffer::realHeight() const { return realSize_.y; }
svmath::vec2i Framebuffer::realSize() const { return realSize_; }

}  // namespace ov
