// The sprite batch: the queued vertices (quad matrix, texel insets, flips,
// atlas clamping), when it flushes and the GL state it leaves, and pixels
// drawn through it into a game framebuffer.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/gl_fixture.hpp"
#include "engine/math/camera.hpp"
#include "engine/render/batcher.hpp"
#include "engine/render/fbo.hpp"
#include "engine/render/texture/atlas.hpp"
#include "bind/image.hpp"
#include "engine/render/texture/texture.hpp"

namespace {

using ov::GameBatch;
using ov::SpriteFlip;
using ov::Texture;
using ov::test::GLTest;
using ov::test::pixelFromTop;
using ov::test::Rgba;
using svmath::vec2;
using svmath::vec4;

std::shared_ptr<Texture> texture(int w, int h, std::vector<std::uint8_t> rgba) {
    auto t = std::make_shared<Texture>(rgba, w, h, 4, 4);
    t->setFiltering(ov::Filtering::Nearest);
    return t;
}

std::shared_ptr<Texture> solid(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    std::vector<std::uint8_t> px;
    for (int i = 0; i < w * h; ++i) px.insert(px.end(), {r, g, b, a});
    return texture(w, h, px);
}

struct Vertex {
    float x, y, u, v, r, g, b, a;
};
Vertex queued(std::size_t index) {
    const float* p = GameBatch->data() + index * 8;
    return Vertex{p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]};
}

bool near(const Rgba& a, const Rgba& b, int tolerance = 1) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
}

class BatchTest : public GLTest {
protected:
    void TearDown() override { GameBatch->flush(); }

    // A game framebuffer of the logical size, bound and cleared to `clear`.
    std::unique_ptr<ov::Framebuffer> target(int w, int h, vec4 clear = vec4(0, 0, 0, 1)) {
        auto fb = std::make_unique<ov::Framebuffer>(*ov::GameWindow, svmath::vec2i(w, h));
        fb->bind();
        glClearColor(clear.x, clear.y, clear.z, clear.w);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return fb;
    }
};

TEST_F(BatchTest, TexelInsetsAndFlips) {
    auto t = solid(64, 32, 255, 255, 255);
    GameBatch->draw(t, vec4(0, 0, 64, 32), vec4(0, 0, 64, 32));
    // Vertices 3 (top left) and 5 (bottom right).
    EXPECT_FLOAT_EQ(queued(2).u, 0.05f);
    EXPECT_FLOAT_EQ(queued(2).v, 0.05f);
    EXPECT_FLOAT_EQ(queued(4).u, 63.9f);
    EXPECT_FLOAT_EQ(queued(4).v, 31.9f);
    GameBatch->draw(t, vec4(0, 0, 64, 32), vec4(0, 0, 64, 32), vec2(0, 0), 0, SpriteFlip::Horizontal);
    EXPECT_FLOAT_EQ(queued(8).u, 63.9f);  // left edge shows the right of the source
    EXPECT_FLOAT_EQ(queued(8).v, 0.05f);
    GameBatch->draw(t, vec4(0, 0, 64, 32), ov::wholeSource, vec2(0, 0), 0, SpriteFlip::Both);
    EXPECT_FLOAT_EQ(queued(14).u, 63.9f);
    EXPECT_FLOAT_EQ(queued(14).v, 31.9f);
    EXPECT_FLOAT_EQ(queued(16).u, 0.05f);
    EXPECT_FLOAT_EQ(queued(16).v, 0.05f);
    EXPECT_EQ(GameBatch->queuedTriangles(), 6u);
}

TEST_F(BatchTest, VertexOrderPositionsAndColour) {
    auto t = solid(2, 2, 255, 255, 255);
    GameBatch->draw(t, vec4(10, 20, 30, 40), ov::wholeSource, vec2(0, 0), 0, SpriteFlip::None,
                    vec4(0.1f, 0.2f, 0.3f, 0.4f));
    const float expected[6][2] = {{10, 60}, {40, 20}, {10, 20}, {10, 60}, {40, 60}, {40, 20}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(queued(i).x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(queued(i).y, expected[i][1]) << i;
        EXPECT_FLOAT_EQ(queued(i).g, 0.2f);
        EXPECT_FLOAT_EQ(queued(i).a, 0.4f);
    }
    EXPECT_EQ(GameBatch->queuedFloats(), 48u);
}

// With the origin at the centre a quarter turn spins the quad about it, and
// the centre lands on (area.x, area.y).
TEST_F(BatchTest, RotationAboutTheOrigin) {
    auto t = solid(2, 2, 255, 255, 255);
    GameBatch->draw(t, vec4(100, 50, 20, 10), ov::wholeSource, vec2(10, 5), std::numbers::pi_v<float> / 2);
    float cx = 0, cy = 0;
    for (int i : {0, 1, 2, 4}) {
        cx += queued(i).x / 4;
        cy += queued(i).y / 4;
    }
    EXPECT_NEAR(cx, 100, 1e-4);
    EXPECT_NEAR(cy, 50, 1e-4);
    // The top-left corner (-10, -5 from the centre) turns to (+5, -10).
    EXPECT_NEAR(queued(2).x, 105, 1e-4);
    EXPECT_NEAR(queued(2).y, 40, 1e-4);
}

// A source rectangle relative to an atlas image never reaches past the image
// into its neighbours: its corner is clamped to the image, then its size to
// what is left of the image from that corner.
TEST_F(BatchTest, AtlasSourceIsClampedToTheImage) {
    ov::AtlasCollection atlases(512);
    atlases.add("spacer", ov::ShallowTexture(std::vector<std::uint8_t>(200 * 50 * 4), 200, 50));
    const ov::AtlasIndex image =
        atlases.add("image", ov::ShallowTexture(std::vector<std::uint8_t>(100 * 50 * 4), 100, 50));
    ASSERT_EQ(image.area, vec4(200, 0, 100, 50));
    struct Case {
        vec4 uvs;
        vec4 sampled;  // x, y, width, height in atlas texels
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {vec4(-10, 5, 1000, 8), vec4(200, 5, 100, 8)},
        {vec4(10, 20, 30, 10), vec4(210, 20, 30, 10)},
        {vec4(90, 40, 50, 50), vec4(290, 40, 10, 10)},    // past the right and bottom edges
        {vec4(150, 60, 10, 10), vec4(300, 50, 0, 0)},     // wholly outside
        {vec4(10, 10, -5, -5), vec4(210, 10, 0, 0)},      // negative size
        {vec4(0, 0, inf, 8), vec4(200, 0, 100, 50)},      // not finite: the whole image
        {ov::wholeSource, vec4(200, 0, 100, 50)},
    };
    for (const Case& c : cases) {
        GameBatch->draw(image, vec4(0, 0, 1, 1), c.uvs);
        const std::size_t first = GameBatch->queuedFloats() / 8 - 6;
        const vec4& e = c.sampled;
        // Vertex 3 is the top-left corner and vertex 5 the bottom-right one.
        EXPECT_FLOAT_EQ(queued(first + 2).u, e.x + 0.05f) << c.uvs.toString();
        EXPECT_FLOAT_EQ(queued(first + 2).v, e.y + 0.05f) << c.uvs.toString();
        EXPECT_FLOAT_EQ(queued(first + 4).u, e.x + e.z - 0.1f) << c.uvs.toString();
        EXPECT_FLOAT_EQ(queued(first + 4).v, e.y + e.w - 0.1f) << c.uvs.toString();
    }
}

TEST_F(BatchTest, FlushStateWithAndWithoutQuads) {
    GameBatch->flush();  // nothing queued
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GLint src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    glGetIntegerv(GL_BLEND_DST_RGB, &dst);
    EXPECT_EQ(src, GL_ONE);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);

    auto fb = target(8, 8);
    GameBatch->draw(solid(1, 1, 255, 255, 255), vec4(0, 0, 4, 4));
    GameBatch->flush();
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(GameBatch->queuedFloats(), 0u);
    EXPECT_EQ(GameBatch->currentTexture(), nullptr);
}

TEST_F(BatchTest, ChangingTextureAndAFullBufferFlush) {
    auto fb = target(8, 8);
    auto a = solid(1, 1, 255, 0, 0);
    auto b = solid(1, 1, 255, 0, 0);  // the same image, another texture
    const auto calls = GameBatch->drawCalls();
    GameBatch->draw(a, vec4(0, 0, 1, 1));
    GameBatch->draw(a, vec4(1, 0, 1, 1));
    EXPECT_EQ(GameBatch->drawCalls(), calls);
    GameBatch->draw(b, vec4(2, 0, 1, 1));
    EXPECT_EQ(GameBatch->drawCalls(), calls + 1);
    EXPECT_EQ(GameBatch->queuedTriangles(), 2u);
    GameBatch->flush();
    EXPECT_EQ(GameBatch->drawCalls(), calls + 2);

    for (std::size_t i = 0; i < ov::SpriteBatch::maxQuads; ++i) GameBatch->draw(a, vec4(0, 0, 1, 1));
    EXPECT_EQ(GameBatch->queuedFloats(), ov::SpriteBatch::dataLength);
    EXPECT_EQ(GameBatch->drawCalls(), calls + 2);
    GameBatch->draw(a, vec4(0, 0, 1, 1));  // the 10,001st
    EXPECT_EQ(GameBatch->drawCalls(), calls + 3);
    EXPECT_EQ(GameBatch->queuedTriangles(), 2u);
}

// A 2 x 2 texture (red, green / blue, white) turned a quarter clockwise about
// its centre, mirrored left-right and tinted (1, 0.5, 1, 1). The mirror puts
// green, red / white, blue on the quad; the turn then gives white, green /
// blue, red on screen.
TEST_F(BatchTest, RotatedFlippedTintedSprite) {
    auto t = texture(2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
    auto fb = target(40, 40);  // 80 x 80 pixels
    GameBatch->draw(t, vec4(20, 20, 20, 20), ov::wholeSource, vec2(10, 10), std::numbers::pi_v<float> / 2,
                    SpriteFlip::Horizontal, vec4(1, 0.5f, 1, 1));
    GameBatch->flush();
    struct Probe {
        int x, y;
        Rgba expected;
    };
    const Probe table[] = {
        {30, 30, {255, 128, 255, 255}},  // top left: white, tinted
        {50, 30, {0, 128, 0, 255}},      // top right: green
        {30, 50, {0, 0, 255, 255}},      // bottom left: blue
        {50, 50, {255, 0, 0, 255}},      // bottom right: red
        {10, 10, {0, 0, 0, 255}},        // outside the quad
        {70, 45, {0, 0, 0, 255}},
    };
    for (const Probe& p : table) {
        const Rgba got = pixelFromTop(p.x, p.y, 80);
        EXPECT_TRUE(near(got, p.expected)) << p.x << "," << p.y << " " << got << " vs " << p.expected;
    }
    fb->unbind();
}

// The engine blends premultiplied colour: a decoded half-transparent red
// pixel over white gives what straight alpha blending would.
TEST_F(BatchTest, DecodedAlphaBlendsAsStraightAlpha) {
    auto t = std::make_shared<Texture>(bind::encodePNG(std::vector<std::uint8_t>{255, 0, 0, 128}, 1, 1, 4), "half");
    auto fb = target(8, 8, vec4(1, 1, 1, 1));
    GameBatch->draw(t, vec4(0, 0, 8, 8));
    GameBatch->flush();
    const Rgba got = pixelFromTop(8, 8, 16);
    EXPECT_TRUE(near(got, Rgba{255, 127, 127, 255})) << got;
    fb->unbind();
}

// The background cross-fade draws the old image with colour 1 - t and the
// new one with t (all four channels) over opaque black: at t = 0.5 the
// result is 0.5 new + 0.25 old.
TEST_F(BatchTest, CrossFadeAtHalfAlpha) {
    auto oldImage = solid(4, 4, 255, 0, 0);
    auto newImage = solid(4, 4, 0, 0, 255);
    auto fb = target(16, 8);
    GameBatch->draw(oldImage, vec4(0, 0, 16, 8), ov::wholeSource, vec2(0, 0), 0, SpriteFlip::None, vec4(0.5f));
    GameBatch->draw(newImage, vec4(0, 0, 16, 8), ov::wholeSource, vec2(0, 0), 0, SpriteFlip::None, vec4(0.5f));
    GameBatch->flush();
    for (int x : {1, 15, 30})
        for (int y : {1, 8, 14}) {
            const Rgba got = pixelFromTop(x, y, 16);
            ASSERT_TRUE(near(got, Rgba{64, 0, 128, 255})) << x << "," << y << " " << got;
        }
    fb->unbind();
}

// An atlas image drawn at its own logical size fills twice as many pixels
// of the game framebuffer; with nearest filtering each texel becomes a 2 x 2
// block exactly.
TEST_F(BatchTest, AtlasImageAtTwiceItsSizeMatchesTheSource) {
    ov::AtlasCollection atlases(64);
    atlases.add("pad", ov::ShallowTexture(std::vector<std::uint8_t>(7 * 9 * 4, 0), 7, 9));
    std::vector<std::uint8_t> source;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            source.insert(source.end(), {static_cast<std::uint8_t>(40 * x + 10), static_cast<std::uint8_t>(70 * y + 20),
                                         static_cast<std::uint8_t>(x * y * 17), 255});
    const ov::AtlasIndex image = atlases.add("sprite", ov::ShallowTexture(source, 5, 3));
    auto fb = target(16, 16);
    GameBatch->draw(image, vec4(4, 6, 5, 3));
    GameBatch->flush();
    const auto pixels = ov::test::readPixels(8, 32 - 12 - 6, 10, 6);  // bottom row first
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(pixels[((5 - y) * 10 + x) * 4 + c], source[((y / 2) * 5 + x / 2) * 4 + c])
                    << x << "," << y << " channel " << c;
    fb->unbind();
}

// The batch camera's orthographic matrix goes up transposed: a 1 x 1 quad at
// logical (37, 21) covers pixels 74-75 and 42-43 of the doubled target.
TEST_F(BatchTest, OrthographicUploadLandsAPointAtItsLogicalPosition) {
    auto fb = target(96, 54);
    GameBatch->draw(solid(1, 1, 255, 255, 255), vec4(37, 21, 1, 1));
    GameBatch->flush();
    for (int y = 41; y <= 44; ++y)
        for (int x = 73; x <= 76; ++x) {
            const bool inside = x >= 74 && x <= 75 && y >= 42 && y <= 43;
            const Rgba expected = inside ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 255};
            EXPECT_EQ(pixelFromTop(x, y, 108), expected) << x << "," << y;
        }
    fb->unbind();
}

}  // namespace
