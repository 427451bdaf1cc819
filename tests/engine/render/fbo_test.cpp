// The game framebuffer: its sizes, what bind and unbind do to the viewport
// and camera target, the letterbox placement, and the letterboxed image read
// back from the window at two window shapes.

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/window.hpp"
#include "engine/gl_fixture.hpp"
#include "engine/math/camera.hpp"
#include "engine/render/batcher.hpp"
#include "engine/render/fbo.hpp"
#include "engine/render/render.hpp"

namespace {

using ov::Framebuffer;
using ov::test::GLTest;
using ov::test::pixelFromTop;
using ov::test::Rgba;
using svmath::vec2i;
using svmath::vec4;

class FramebufferTest : public GLTest {
protected:
    void TearDown() override {
        setWindowSize(ov::test::fixtureWindowWidth, ov::test::fixtureWindowHeight);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    // Resizes the fixture window and waits until its drawable follows.
    static void setWindowSize(int w, int h) {
        ov::GameWindow->resize(w, h);
        for (int i = 0; i < 200; ++i) {
            SDL_PumpEvents();
            ov::GameWindow->update();
            if (ov::GameWindow->width() == w && ov::GameWindow->height() == h) return;
            SDL_Delay(5);
        }
        FAIL() << "window did not reach " << w << "x" << h;
    }
};

TEST(FitArea, LetterboxPlacement) {
    struct Case {
        int vw, vh;
        vec4 expected;
    };
    const Case cases[] = {
        {1280, 1024, vec4(0, 152, 1280, 720)},
        {2560, 1080, vec4(320, 0, 1920, 1080)},
        {1920, 1080, vec4(0, 0, 1920, 1080)},
        {960, 540, vec4(0, 0, 960, 540)},
        {1000, 1000, vec4(0, 218.75f, 1000, 562.5f)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Framebuffer::fitArea(c.vw, c.vh, 1920, 1080), c.expected) << c.vw << "x" << c.vh;
}

TEST_F(FramebufferTest, SizesAndBinding) {
    Framebuffer fb(*ov::GameWindow, vec2i(960, 540));
    EXPECT_EQ(fb.size(), vec2i(960, 540));
    EXPECT_EQ(fb.realSize(), vec2i(1920, 1080));
    EXPECT_EQ(fb.width(), 960);
    EXPECT_EQ(fb.realHeight(), 1080);
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), fb.fboId());  // left bound by construction
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));

    fb.bind();
    EXPECT_EQ(ov::viewportW, 1920);
    EXPECT_EQ(ov::viewportH, 1080);
    EXPECT_EQ(ov::cameraTargetWidth, 960);
    EXPECT_EQ(ov::cameraTargetHeight, 540);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 1920);

    fb.unbind();
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
    EXPECT_EQ(ov::viewportW, ov::GameWindow->width());
    EXPECT_EQ(ov::cameraTargetWidth, ov::GameWindow->width());
    EXPECT_EQ(ov::cameraTargetHeight, ov::GameWindow->height());

    fb.resize(vec2i(100, 50));
    EXPECT_EQ(fb.realSize(), vec2i(200, 100));
    fb.bind();
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    EXPECT_EQ(ov::viewportW, 200);
    fb.unbind();
}

// The game image: top pixel row blue, bottom pixel row green, red between.
void paintGameImage(Framebuffer& fb) {
    fb.bind();
    glDisable(GL_SCISSOR_TEST);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, fb.realHeight() - 1, fb.realWidth(), 1);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(0, 0, fb.realWidth(), 1);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

// Unbinds, clears the window to transparent black and letterboxes into it.
void showInWindow(Framebuffer& fb) {
    fb.unbind();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    fb.renderToFit();
}

// A window taller than the game: bars above and below. The image is shown
// upright and, since its bottom edge samples texel row 1, the bottom pixel
// row of the game image never shows (the one-texel shift).
TEST_F(FramebufferTest, LetterboxInATallWindow) {
    setWindowSize(320, 300);
    Framebuffer fb(*ov::GameWindow, vec2i(160, 90));  // 320 x 180 pixels
    paintGameImage(fb);
    showInWindow(fb);
    ASSERT_EQ(fb.fitArea(320, 300, 320, 180), vec4(0, 60, 320, 180));
    const int h = 300;
    for (int x : {0, 160, 319}) {
        EXPECT_EQ(pixelFromTop(x, 0, h), (Rgba{0, 0, 0, 0})) << x;     // bar above
        EXPECT_EQ(pixelFromTop(x, 59, h), (Rgba{0, 0, 0, 0})) << x;
        const Rgba top = pixelFromTop(x, 60, h);  // the image's top row
        EXPECT_LE(top.r + top.g, 2) << x << " " << top;
        EXPECT_GE(top.b, 253) << x << " " << top;
        EXPECT_EQ(pixelFromTop(x, 150, h), (Rgba{255, 0, 0, 255})) << x;
        const Rgba bottom = pixelFromTop(x, 239, h);                     // the image's last row
        EXPECT_GE(bottom.r, 253) << x << " " << bottom;
        EXPECT_LE(bottom.g, 2) << x << " " << bottom;
        EXPECT_EQ(pixelFromTop(x, 240, h), (Rgba{0, 0, 0, 0})) << x;   // bar below
        EXPECT_EQ(pixelFromTop(x, 299, h), (Rgba{0, 0, 0, 0})) << x;
    }
}

// A window wider than the game: bars left and right, the image scaled down
// to half and centred.
TEST_F(FramebufferTest, LetterboxInAWideWindow) {
    setWindowSize(640, 90);
    Framebuffer fb(*ov::GameWindow, vec2i(160, 90));
    paintGameImage(fb);
    showInWindow(fb);
    ASSERT_EQ(fb.fitArea(640, 90, 320, 180), vec4(240, 0, 160, 90));
    const int h = 90;
    for (int y : {0, 45, 89}) {
        EXPECT_EQ(pixelFromTop(0, y, h), (Rgba{0, 0, 0, 0})) << y;
        EXPECT_EQ(pixelFromTop(239, y, h), (Rgba{0, 0, 0, 0})) << y;
        EXPECT_EQ(pixelFromTop(400, y, h), (Rgba{0, 0, 0, 0})) << y;
        EXPECT_EQ(pixelFromTop(639, y, h), (Rgba{0, 0, 0, 0})) << y;
        EXPECT_EQ(pixelFromTop(240, y, h).a, 255) << y;
        EXPECT_EQ(pixelFromTop(399, y, h).a, 255) << y;
    }
    EXPECT_EQ(pixelFromTop(320, 45, h), (Rgba{255, 0, 0, 255}));
    const Rgba top = pixelFromTop(320, 0, h);  // blends the blue top row in
    EXPECT_GT(top.b, 0) << top;
}

}  // namespace
