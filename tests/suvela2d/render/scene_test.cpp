// The layered scene target and the scene calls: sizes, clearing, read-back
// orientation, drawing onto the host framebuffer, composites and the
// post-processing stack.
#include <array>
#include <cstdint>
#include <vector>

#include "tests/suvela2d/render/host_framebuffer.hpp"
#include "tests/suvela2d/render/sv_gl_fixture.hpp"

namespace {

using sv::test::GLTest;
using sv::test::HostFramebuffer;
using sv::test::Rgba;

// Returns x, y, width and height in GL's order.
std::array<GLint, 4> viewport() {
    std::array<GLint, 4> v{};
    glGetIntegerv(GL_VIEWPORT, v.data());
    return v;
}

// Fills GL row `row` (0 = bottom) of the main albedo layer with a colour.
void paintAlbedoRow(int row, int width, svmath::vec4 color) {
    // A scissored clear writes exact bytes whatever the viewport and blending are. The main target
    // stays bound for drawing and GL's clear colour stays changed on return.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, sv::svGetFramebuffer());
    const GLenum first = GL_COLOR_ATTACHMENT0;
    // Limits the clear to attachment 0 so that the other layers keep their contents. The setting
    // belongs to the framebuffer object and outlasts this call.
    glDrawBuffers(1, &first);
    glEnable(GL_SCISSOR_TEST);
    // The box is one pixel high: row 3 with width 20 covers (0, 3) to (19, 3).
    glScissor(0, row, width, 1);
    glClearColor(color.x, color.y, color.z, color.w);
    glClear(GL_COLOR_BUFFER_BIT);
    // Clears obey the scissor, so leaving it on would cut down later clears to this one row.
    glDisable(GL_SCISSOR_TEST);
}

// Runs first in this file: nothing has resized the targets yet.
TEST_F(GLTest, StartUpSizesTheTargetsTo640By480) {
    std::int32_t w = -1, h = -1;
    sv::svGetViewport(w, h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(sv::svViewportDataLength(), 640 * 480 * 4);
    float r, g, b, a;
    sv::svGetClearColor(r, g, b, a);
    EXPECT_EQ((std::array{r, g, b, a}), (std::array{0.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(glIsFramebuffer(sv::svGetFramebuffer()));
    EXPECT_TRUE(glIsTexture(sv::svGetRenderImage()));
    EXPECT_TRUE(glIsTexture(sv::svGetCompositeImage()));
    EXPECT_NE(sv::svGetRenderImage(), sv::svGetCompositeImage());
    EXPECT_EQ(sv::test::rendererStartError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The main framebuffer is checked through its getter, the composite one through the draw binding
// that svBeginComposite leaves. The odd size 33 by 17 is no power of two and no multiple of four.
TEST_F(GLTest, BothTargetsAreCompleteAfterAResize) {
    sv::svSetViewport(33, 17);
    for (GLuint fb : {sv::svGetFramebuffer()}) {
        glBindFramebuffer(GL_FRAMEBUFFER, fb);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    }
    sv::svBeginComposite();
    GLint drawFb = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFb);
    EXPECT_EQ(glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    sv::svEndComposite();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // svSetViewport sets GL's viewport as well as the target size, and the composite calls in
    // between must leave it at that size.
    EXPECT_EQ(viewport(), (std::array<GLint, 4>{0, 0, 33, 17}));
}

TEST_F(GLTest, SetViewportWithTheSameSizeDoesNothing) {
    sv::svSetViewport(20, 10);
    paintAlbedoRow(3, 20, svmath::vec4(1, 0, 0, 1));
    // A marker that no resize would produce: if the next call did its work again, the viewport
    // would read 0, 0, 20, 10.
    glViewport(1, 2, 3, 4);
    sv::svSetViewport(20, 10);
    EXPECT_EQ(viewport(), (std::array<GLint, 4>{1, 2, 3, 4}));
    EXPECT_EQ(sv::test::sceneAlbedo(5, 3), (Rgba{255, 0, 0, 255}));  // storage kept
    // One more pixel of width is a real change, so the GL viewport is set again.
    sv::svSetViewport(21, 10);
    EXPECT_EQ(viewport(), (std::array<GLint, 4>{0, 0, 21, 10}));
}

TEST_F(GLTest, AClearedSceneDumpsTheClearColour) {
    sv::svSetViewport(7, 5);
    // The fractions hit whole bytes: 0.2 * 255 = 51, 0.4 * 255 = 102 and 0.6 * 255 = 153.
    sv::svSetClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    sv::svBeginScene();
    sv::svEndScene();
    // The clear colour is library state that outlives the test, so it goes back to zero for those
    // that follow.
    sv::svSetClearColor(0, 0, 0, 0);
    std::vector<std::uint8_t> dump(static_cast<std::size_t>(sv::svViewportDataLength()));
    sv::svDumpViewport(dump);
    // Steps one RGBA pixel at a time through 7 * 5 * 4 = 140 bytes, and stops at the first
    // mismatch instead of reporting 35.
    for (std::size_t i = 0; i < dump.size(); i += 4)
        ASSERT_EQ((Rgba{dump[i], dump[i + 1], dump[i + 2], dump[i + 3]}), (Rgba{51, 102, 153, 255})) << i;
    // The other layers start at opaque black.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, sv::svGetFramebuffer());
    EXPECT_EQ(sv::test::readAttachment(GL_COLOR_ATTACHMENT2, 3, 3), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(sv::test::readAttachment(GL_COLOR_ATTACHMENT1, 3, 3), (Rgba{0, 0, 0, 255}));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

TEST_F(GLTest, SceneCallsLeaveTheHostState) {
    sv::svSetViewport(8, 8);
    // Plays the part of a host's own viewport, which svBeginScene has to replace with the target's
    // size.
    glViewport(0, 0, 1, 1);
    sv::svBeginScene();
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(viewport(), (std::array<GLint, 4>{0, 0, 8, 8}));
    GLint fb = 0, src = 0, dst = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fb);
    EXPECT_EQ(static_cast<GLuint>(fb), sv::svGetFramebuffer());
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    glGetIntegerv(GL_BLEND_DST_RGB, &dst);
    // GL_ONE with GL_ONE_MINUS_SRC_ALPHA is blending for premultiplied colours: the source already
    // carries its alpha and must not be multiplied by it again.
    EXPECT_EQ(src, GL_ONE);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
    for (GLint i = 0; i < 3; ++i) {
        GLint buffer = 0;
        // Both the GL_DRAW_BUFFER and the GL_COLOR_ATTACHMENT constants are consecutive, so adding
        // i pairs output i with layer i.
        glGetIntegerv(GL_DRAW_BUFFER0 + i, &buffer);
        EXPECT_EQ(buffer, static_cast<GLint>(GL_COLOR_ATTACHMENT0 + i));
    }
    sv::svEndScene();
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fb);
    EXPECT_EQ(fb, 0);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    // GL starts with depth testing and culling off and this test never enables them, so the values
    // come from the scene calls and not from a saved state.
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
}

TEST_F(GLTest, BottomRowOfTheAlbedoLayerIsTheLastDumpRowAndTheBottomOfTheDrawnArea) {
    constexpr int w = 8, h = 6;
    sv::svSetViewport(w, h);
    sv::svSetClearColor(0, 0, 1, 1);
    sv::svBeginScene();
    paintAlbedoRow(0, w, svmath::vec4(1, 0, 0, 1));
    sv::svEndScene();
    sv::svSetClearColor(0, 0, 0, 0);

    std::vector<std::uint8_t> dump(static_cast<std::size_t>(sv::svViewportDataLength()));
    sv::svDumpViewport(dump);
    auto dumped = [&](int x, int row) {
        const std::size_t i = (static_cast<std::size_t>(row) * w + x) * 4;
        return Rgba{dump[i], dump[i + 1], dump[i + 2], dump[i + 3]};
    };
    for (int x = 0; x < w; ++x) {
        EXPECT_EQ(dumped(x, h - 1), (Rgba{255, 0, 0, 255}));
        EXPECT_EQ(dumped(x, 0), (Rgba{0, 0, 255, 255}));
    }

    HostFramebuffer host(w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, host.framebuffer);
    sv::svDrawScene(svmath::vec4(0, 0, w, h));
    EXPECT_EQ(viewport(), (std::array<GLint, 4>{0, 0, w, h}));
    for (int x = 0; x < w; ++x) {
        EXPECT_EQ(host.pixel(x, 0), (Rgba{255, 0, 0, 255})) << x;      // GL's bottom row
        EXPECT_EQ(host.pixel(x, h - 1), (Rgba{0, 0, 255, 255})) << x;  // the top row
    }
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(GLTest, DrawSceneCoversTheWholeArea) {
    sv::svSetViewport(64, 36);
    sv::svSetClearColor(0, 1, 0, 1);
    sv::svBeginScene();
    sv::svEndScene();
    sv::svSetClearColor(0, 0, 0, 0);
    HostFramebuffer host(192, 108);
    glBindFramebuffer(GL_FRAMEBUFFER, host.framebuffer);
    sv::svDrawScene(svmath::vec4(0, 0, 192, 108));
    EXPECT_EQ(viewport(), (std::array<GLint, 4>{0, 0, 192, 108}));
    for (auto [x, y] : {std::pair{0, 0}, {191, 0}, {0, 107}, {191, 107}, {96, 54}})
        EXPECT_EQ(host.pixel(x, y), (Rgba{0, 255, 0, 255})) << x << "," << y;
}

TEST_F(GLTest, DumpOfATwoByThreeTargetNeeds24BytesAndComesTopRowFirst) {
    sv::svSetViewport(2, 3);
    EXPECT_EQ(sv::svViewportDataLength(), 24);
    sv::svBeginScene();
    // The three rows fill the whole target, so the clear colour plays no part in the expected
    // bytes.
    paintAlbedoRow(0, 2, svmath::vec4(1, 0, 0, 1));
    paintAlbedoRow(1, 2, svmath::vec4(0, 1, 0, 1));
    paintAlbedoRow(2, 2, svmath::vec4(0, 0, 1, 1));
    sv::svEndScene();

    // One byte less than 2 * 3 * 4 = 24. The 0xAB filler would show even a partial write.
    std::vector<std::uint8_t> shortBuffer(23, 0xAB);
    EXPECT_EQ(sv::test::messageOf([&] { sv::svDumpViewport(shortBuffer); }),
              "Invalid data destination length for svDumpViewport");
    EXPECT_EQ(shortBuffer, std::vector<std::uint8_t>(23, 0xAB));  // nothing read

    std::vector<std::uint8_t> dump(24);
    sv::svDumpViewport(dump);
    const std::vector<std::uint8_t> expected = {0, 0, 255, 255, 0, 0, 255, 255,  // top: GL row 2
                                                0, 255, 0, 255, 0, 255, 0, 255,  //
                                                255, 0, 0, 255, 255, 0, 0, 255};
    EXPECT_EQ(dump, expected);
}

TEST_F(GLTest, NegativeSizesGiveAnEmptyTarget) {
    // The negative width becomes 0 while the height of 4 is kept, which gives 0 * 4 * 4 = 0 bytes.
    sv::svSetViewport(-5, 4);
    std::int32_t w = -1, h = -1;
    sv::svGetViewport(w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(sv::svViewportDataLength(), 0);
    std::vector<std::uint8_t> none;
    // An empty vector is long enough for zero bytes, so this must not throw; the fixture's
    // TearDown also checks that no GL error came of it.
    sv::svDumpViewport(none);
    // Leaves a usable size behind for the tests that follow.
    sv::svSetViewport(4, 4);
}

TEST_F(GLTest, CompositeBeginsOnceAndUnmatchedEndsDoNothing) {
    sv::svSetViewport(4, 4);
    sv::svBeginScene();
    GLint fb = 0;
    sv::svEndComposite();  // not compositing: nothing
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fb);
    EXPECT_EQ(static_cast<GLuint>(fb), sv::svGetFramebuffer());

    sv::svBeginComposite();
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fb);
    EXPECT_NE(static_cast<GLuint>(fb), sv::svGetFramebuffer());
    // Kept so that the same framebuffer can be read again after the composite has ended.
    const GLuint compositeFb = static_cast<GLuint>(fb);
    // Red marks the composite: a second clear by the nested begin would turn it into (0, 0, 0, 0).
    sv::test::drawSolid(svmath::vec4(1, 0, 0, 1));
    sv::svBeginComposite();  // already compositing: no second clear
    // Rebinds for reading only, so the draw binding stays as svBeginComposite left it.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, compositeFb);
    EXPECT_EQ(sv::test::readAttachment(GL_COLOR_ATTACHMENT0, 1, 1), (Rgba{255, 0, 0, 255}));
    sv::svEndComposite();
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fb);
    // One end is enough after two begins: they do not nest, and drawing returns to the main
    // target.
    EXPECT_EQ(static_cast<GLuint>(fb), sv::svGetFramebuffer());

    // The next composite starts transparent again.
    sv::svBeginComposite();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, compositeFb);
    EXPECT_EQ(sv::test::readAttachment(GL_COLOR_ATTACHMENT0, 1, 1), (Rgba{0, 0, 0, 0}));
    sv::svEndComposite();

    sv::svcCompositePrepareRender();
    GLint active = 0, unit0 = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE2);
    // GL_TEXTURE_BINDING_2D reports the active unit, which is unit 2 after the call above, so unit
    // 0 has to be selected first.
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &unit0);
    EXPECT_EQ(static_cast<GLuint>(unit0), sv::svGetCompositeImage());
    sv::svEndScene();
}

// A pass that halves the albedo and writes it opaque.
sv::PostProcessingShader halvingPass() {
    // The input texUVs must match an output of sv::sceneVertexSource by name, or the program would
    // not link. The constant alpha of 1 keeps the expected values opaque after any number of
    // passes.
    return sv::PostProcessingShader(sv::Shader(sv::sceneVertexSource, R"(#version 330
in vec2 texUVs;
layout(location = 0) out vec4 outAlbedo;
uniform sampler2D albedo;
void main() { outAlbedo = vec4(texture(albedo, texUVs).rgb * 0.5, 1.0); }
)"));
}

TEST_F(GLTest, PostProcessingEndsInTheMainTargetForOddAndEvenPassCounts) {
    auto& stack = sv::svGetPostProcessingStack();
    // The stack is shared by the whole process, so a pass left by another test would spoil the
    // counts below.
    ASSERT_TRUE(stack.empty());
    sv::svSetViewport(4, 4);
    for (int passes = 1; passes <= 2; ++passes) {
        SCOPED_TRACE(passes);
        // The stack grows by one per turn: the first turn runs one pass, the second runs two.
        stack.push_back(halvingPass());
        // A freshly added pass does not report "mvp" yet; it does once svPostProcessScene has run
        // it, as the last check of the loop shows.
        EXPECT_FALSE(stack.back().hasUniform("mvp"));
        sv::svSetClearColor(0.8f, 0.8f, 0.8f, 1.0f);
        sv::svBeginScene();
        sv::svPostProcessScene();
        sv::svEndScene();
        // 0.8 * 255 = 204, halved once to 102 and twice to 51. svBeginScene clears again each
        // turn, so the second does not start from the first one's result.
        const int expected = passes == 1 ? 102 : 51;
        // Reads the main target itself: after one pass, a result left in some other target would
        // still show 204 here.
        EXPECT_TRUE(sv::test::near(sv::test::sceneAlbedo(2, 2), Rgba{expected, expected, expected, 255}, 1))
            << sv::test::sceneAlbedo(2, 2);
        EXPECT_TRUE(stack.back().hasUniform("mvp"));
    }
    stack.clear();
    sv::svSetClearColor(0, 0, 0, 0);
}

TEST_F(GLTest, BasicLightingPassRuns) {
    auto& stack = sv::svGetPostProcessingStack();
    sv::svPostProcessingAddBasicLighting();
    ASSERT_EQ(stack.size(), 1u);
    // GL answers -1 for a name that is not an active uniform, so this proves that the linked
    // program uses both.
    EXPECT_NE(stack.back().getUniform("ambientLight"), -1);
    EXPECT_NE(stack.back().getUniform("fbSize"), -1);
    sv::svSetViewport(16, 16);
    // 0.5 * 255 = 127.5 may land on either neighbour, which the tolerance below absorbs.
    sv::svSetClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    sv::svBeginScene();
    sv::svPostProcessScene();
    sv::svEndScene();
    // No emission: the albedo keeps its colour under the white ambient light.
    EXPECT_TRUE(sv::test::near(sv::test::sceneAlbedo(8, 8), Rgba{128, 128, 128, 255}, 2))
        << sv::test::sceneAlbedo(8, 8);
    stack.clear();
    sv::svSetClearColor(0, 0, 0, 0);
}

}  // namespace
