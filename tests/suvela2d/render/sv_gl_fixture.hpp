#pragma once
// GL tests of the puppet library: the shared context (sv_gl_context.hpp),
// a fixture that checks for GL errors, and read-back helpers.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "bind/exception.hpp"
#include "bind/gl.hpp"
#include "bind/sdl2.hpp"
#include "suvela2d/suvela2d.hpp"
#include "tests/support/message_of.hpp"
#include "tests/suvela2d/render/sv_gl_context.hpp"

namespace sv::test {

class GLTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureGL();
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    void TearDown() override { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }
};

using ovtest::messageOf;

struct Rgba {
    int r, g, b, a;
    bool operator==(const Rgba&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Rgba& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}
// Within `tolerance` per channel.
inline bool near(const Rgba& a, const Rgba& b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           std::abs(a.a - b.a) <= tolerance;
}

// One pixel of a colour attachment of the bound read framebuffer, y counted
// the GL way (from the bottom).
inline Rgba readAttachment(GLenum attachment, int x, int y) {
    glReadBuffer(attachment);
    std::uint8_t p[4] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return Rgba{p[0], p[1], p[2], p[3]};
}

// A pixel of the main scene target's albedo layer (y from the bottom).
inline Rgba sceneAlbedo(int x, int y) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, svGetFramebuffer());
    Rgba c = readAttachment(GL_COLOR_ATTACHMENT0, x, y);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return c;
}

}  // namespace sv::test

namespace sv::test {

// Draws the clip-space quad (-1, -1)-(1, 1) with texture coordinates 0..1 at
// attribute locations 0 (positions) and 1 (coordinates), with the program in
// use; attribute 2 is left disabled (its value is (0, 0, 0, 1)).
inline void drawClipQuad() {
    static GLuint vao = 0, vbo = 0;
    if (!vao) {
        const float v[] = {-1, -1, 0, 0, 1, -1, 1, 0, 1, 1, 1, 1, -1, -1, 0, 0, 1, 1, 1, 1, -1, 1, 0, 1};
        glGenVertexArrays(1, &vao);
        glGenBuffers(1, &vbo);
        glBindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STATIC_DRAW);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
    }
    glBindVertexArray(vao);
    glDrawArrays(GL_TRIANGLES, 0, 6);
}

// A program that writes one colour (uniform "color") to attachment 0.
inline Shader& solidShader() {
    static Shader* shader = new Shader(R"(#version 330
layout(location = 0) in vec2 verts;
void main() { gl_Position = vec4(verts, 0, 1); }
)",
                                       R"(#version 330
uniform vec4 color;
layout(location = 0) out vec4 outColor;
void main() { outColor = color; }
)");
    return *shader;
}

inline void drawSolid(svmath::vec4 color) {
    Shader& s = solidShader();
    s.use();
    s.setUniform(s.getUniformLocation("color"), color);
    drawClipQuad();
}

// A 1x1 texture of one float RGBA texel, bound to texture unit `unit`.
inline GLuint texelTexture(svmath::vec4 texel, GLuint unit = 0) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 1, 1, 0, GL_RGBA, GL_FLOAT, texel.ptr());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glActiveTexture(GL_TEXTURE0);
    return t;
}

}  // namespace sv::test
