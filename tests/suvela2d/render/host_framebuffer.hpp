#pragma once
// A framebuffer of a test's own with one RGBA8 colour texture, standing in
// for the host's (the game framebuffer) when the scene is put on screen:
// filled with a pattern of opaque colours, so that every blended pixel
// shows, and read back whole.

#include <cstdint>
#include <vector>

#include "bind/gl.hpp"
#include "tests/suvela2d/render/sv_gl_fixture.hpp"

namespace sv::test {

class HostFramebuffer {
public:
    HostFramebuffer(int w, int h) : width(w), height(h) {
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        fill();
    }
    ~HostFramebuffer() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &texture);
    }
    HostFramebuffer(const HostFramebuffer&) = delete;
    HostFramebuffer& operator=(const HostFramebuffer&) = delete;

    // Every pixel opaque, no two neighbours alike.
    void fill() const {
        std::vector<std::uint8_t> px(static_cast<std::size_t>(width) * height * 4);
        for (std::size_t i = 0; i < px.size(); i += 4) {
            const std::size_t n = i / 4;
            px[i] = static_cast<std::uint8_t>(n * 7 % 256);
            px[i + 1] = static_cast<std::uint8_t>(n / 3 % 256);
            px[i + 2] = static_cast<std::uint8_t>(255 - n % 200);
            px[i + 3] = 255;
        }
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    }

    // RGBA rows, bottom row first.
    std::vector<std::uint8_t> pixels() const {
        std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return out;
    }

    // One pixel, GL's way (row 0 is the bottom).
    Rgba pixel(int x, int y) const {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        return readAttachment(GL_COLOR_ATTACHMENT0, x, y);
    }

    const int width, height;
    GLuint framebuffer = 0, texture = 0;
};

}  // namespace sv::test
