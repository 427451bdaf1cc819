// The dialogue renderer on the engine's font: glyphs are queued outlined and
// advance the pen by the font's own advance, and a coloured line reaches the
// pixels.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "engine/math/camera.hpp"
#include "engine/text/text_gl.hpp"
#include "runtime/elements/dialogue.hpp"

namespace {

using ov::GameFont;
using ov::runtime::DialogueRenderer;
using ov::runtime::EngineFontSink;
using svmath::vec2;
using svmath::vec4;

// The font is one global object shared by all tests, so scale and size are set anew before each.
class EngineFont : public testing::Test {
protected:
    void SetUp() override {
        ov::test::ensureFonts();
        ASSERT_NE(GameFont, nullptr);
        GameFont->setScale(1);
        GameFont->setSize(DialogueRenderer::TextSize);
    }
    // Empties the queue, so no quads are left for the next test.
    void TearDown() override { GameFont->flush(); }
};

TEST_F(EngineFont, GlyphIsOutlinedAndAdvancesLikeTheFont) {
    EngineFontSink sink;
    // Counted as a difference, so the test doesn't depend on an empty queue.
    const std::size_t before = GameFont->queuedQuads();
    const float advance = sink.glyph(U'W', vec2(10, 10), 0.0f, vec4(1, 1, 1, 1), vec4(0, 0, 0, 1));
    EXPECT_EQ(GameFont->queuedQuads() - before, 5u);  // four outline copies and the fill
    EXPECT_EQ(advance, GameFont->advance(U'W').x);
    EXPECT_GT(advance, 0.0f);
    EXPECT_EQ(sink.lineHeight(), GameFont->getMetrics().y);
}

TEST_F(EngineFont, AdvanceMovesThePenLikeAGlyphAndQueuesNothing) {
    EngineFontSink sink;
    const std::size_t before = GameFont->queuedQuads();
    // A character not drawn yet at this size, and one that is.
    for (char32_t c : {U'\u3042', U'W'}) {
        const float advance = sink.advance(c);
        EXPECT_EQ(GameFont->queuedQuads(), before);
        EXPECT_EQ(advance, GameFont->advance(c).x);
        EXPECT_GT(advance, 0.0f);
    }
    // The edge is the camera's target width; without one, nothing is cut.
    const std::int32_t width = ov::cameraTargetWidth;
    ov::cameraTargetWidth = 960;
    EXPECT_EQ(sink.visibleRight(), 960.0f);
    ov::cameraTargetWidth = 0;
    EXPECT_EQ(sink.visibleRight(), std::numeric_limits<float>::infinity());
    ov::cameraTargetWidth = width;
}

// With the line at (40, 32) the name lands at (24, 4), still inside the 320 by 80 target.
TEST_F(EngineFont, ColouredLineReachesThePixels) {
    ov::test::TextTarget target(320, 80);
    target.begin();
    DialogueRenderer text;
    text.push("Ayla", "§cFF0000FFHello");
    text.skip();
    // Skipping holds back the last letter; five updates at the default speed bring it in.
    for (int i = 0; i < 5; ++i) text.update();
    text.draw(vec2(40, 32));
    EXPECT_EQ(GameFont->queuedQuads(), 0u) << "draw flushes";

    const std::vector<std::uint8_t> pixels = target.pixels();
    int red = 0, white = 0;
    // Four bytes make a pixel. The loose thresholds let slightly blended pixels count, while the
    // dark outline matches neither colour.
    for (std::size_t p = 0; p < pixels.size(); p += 4) {
        const int r = pixels[p], g = pixels[p + 1], b = pixels[p + 2];
        if (r > 200 && g < 40 && b < 40) ++red;
        if (r > 200 && g > 200 && b > 200) ++white;
    }
    EXPECT_GT(red, 20) << "the line in red";
    EXPECT_GT(white, 20) << "the speaker's name in white";
}

}  // namespace
