// Widgets drawn with the scissor test: the rectangle OpenGL gets for a
// window, each child clipped by its parent's area (siblings included), and a
// label's area and the pixels of its text.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/window.hpp"
#include "engine/gl_fixture.hpp"
#include "engine/render/batcher.hpp"
#include "engine/render/texture/font.hpp"
#include "engine/render/texture/texture.hpp"
#include "engine/text/text_gl.hpp"
#include "engine/ui/test_widget.hpp"
#include "engine/ui/ui.hpp"
#include "engine/ui/widgets/label.hpp"

namespace {

using ov::Label;
using ov::test::BoxWidget;
using ov::test::PixelBox;
using ov::test::Rgba;
using ov::test::TextTarget;
using svmath::vec2;
using svmath::vec4;
using svmath::vec4i;

constexpr int windowWidth = 800;
constexpr int windowHeight = 600;

vec4i scissorBox() {
    GLint box[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    return vec4i(box[0], box[1], box[2], box[3]);
}

Rgba at(const std::vector<std::uint8_t>& topFirst, int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * windowWidth + x) * 4;
    return Rgba{topFirst[i], topFirst[i + 1], topFirst[i + 2], topFirst[i + 3]};
}

// Draws a box's whole area in one colour through the sprite batch.
std::function<void(BoxWidget&)> fill(vec4 color) {
    return [color](BoxWidget& w) {
        static const auto white = [] {
            auto t = std::make_shared<ov::Texture>(std::vector<std::uint8_t>{255, 255, 255, 255}, 1, 1, 4, 4);
            t->setFiltering(ov::Filtering::Nearest);
            return t;
        }();
        ov::GameBatch->draw(white, w.area(), ov::wholeSource, vec2(0, 0), 0, ov::SpriteFlip::None, color);
        ov::GameBatch->flush();
    };
}

// A window 800 x 600 and a target of the same size standing in for its
// framebuffer (one pixel is one window pixel, as widget positions are).
class WidgetsGL : public ::testing::Test {
protected:
    void SetUp() override {
        ov::test::ensureFonts();
        ov::test::replaceGameWindow(windowWidth, windowHeight);
        target_ = std::make_unique<TextTarget>(windowWidth, windowHeight);
        target_->begin();
    }
    void TearDown() override {
        ov::UI::end();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    std::unique_ptr<TextTarget> target_;
};

TEST_F(WidgetsGL, ScissorIsCountedFromTheWindowsBottom) {
    ASSERT_EQ(ov::GameWindow->height(), 600);
    ov::UI::setScissor(vec4i(10, 20, 100, 50));
    EXPECT_EQ(scissorBox(), vec4i(10, 530, 100, 50));
    ov::UI::begin();
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    ov::UI::end();
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

TEST_F(WidgetsGL, ChildrenAreClippedToTheirParentsArea) {
    // Root (red) 200 x 100 at the origin; A (green) inside it with a child C
    // (blue) reaching out of A; B (yellow) after A, reaching out of Root.
    BoxWidget root("Root", vec2(0, 0), vec2(200, 100));
    root.drawing = fill(vec4(1, 0, 0, 1));
    auto& a = root.addChild(std::make_unique<BoxWidget>("A", vec2(10, 10), vec2(100, 50)));
    a.drawing = fill(vec4(0, 1, 0, 1));
    auto& c = a.addChild(std::make_unique<BoxWidget>("C", vec2(50, 30), vec2(100, 50)));
    c.drawing = fill(vec4(0, 0, 1, 1));
    auto& b = root.addChild(std::make_unique<BoxWidget>("B", vec2(150, 10), vec2(100, 50)));
    b.drawing = fill(vec4(1, 1, 0, 1));

    ov::UI::begin();
    root.draw();
    ov::UI::end();
    auto px = target_->pixels();
    const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, yellow{255, 255, 0, 255},
        none{0, 0, 0, 0};
    EXPECT_EQ(at(px, 5, 5), red);
    EXPECT_EQ(at(px, 15, 15), green);
    EXPECT_EQ(at(px, 70, 50), blue);    // C inside A
    EXPECT_EQ(at(px, 120, 50), red);    // C right of A: clipped
    EXPECT_EQ(at(px, 70, 70), red);     // C below A: clipped
    EXPECT_EQ(at(px, 180, 30), yellow); // B is clipped by Root, not by A or C
    EXPECT_EQ(at(px, 199, 59), yellow);
    EXPECT_EQ(at(px, 200, 30), none);   // B right of Root: clipped
    EXPECT_EQ(at(px, 210, 110), none);

    // An invisible widget hides its children too.
    target_->begin();
    a.visible = false;
    ov::UI::begin();
    root.draw();
    ov::UI::end();
    px = target_->pixels();
    EXPECT_EQ(at(px, 15, 15), red);
    EXPECT_EQ(at(px, 70, 50), red);
    EXPECT_EQ(at(px, 180, 30), yellow);
}

TEST_F(WidgetsGL, LabelAreaAndText) {
    BoxWidget panel("Panel", vec2(100, 0), vec2(300, 200));
    auto& label = panel.addChild(std::make_unique<Label>());
    label.position = vec2(10, 20);
    label.text = U"Widgets";
    ov::GameFont->setSize(label.fontSize);
    const vec2 measured = ov::GameFont->measure(label.text);
    const vec4i expected(110, 20, static_cast<int>(measured.x), static_cast<int>(measured.y));
    EXPECT_EQ(label.scissorArea(), expected);
    EXPECT_EQ(label.area(), vec4(106, 16, static_cast<float>(expected.z + 8), static_cast<float>(expected.w + 8)));

    // Drawn from (area.x, area.y) in white: the same pixels as the font's own
    // draw there, lit inside the area.
    ov::UI::begin();
    panel.draw();
    ov::UI::end();
    const auto drawn = target_->pixels();
    target_->begin();
    ov::GameFont->setSize(24);
    ov::GameFont->draw(label.text, vec2(106, 16), vec4(1, 1, 1, 1));
    ov::GameFont->flush();
    const auto direct = target_->pixels();
    EXPECT_TRUE(drawn == direct);
    const PixelBox lit = ov::test::litBox(drawn, windowWidth, windowHeight);
    ASSERT_FALSE(lit.empty());
    EXPECT_GE(lit.left, 106);
    EXPECT_GE(lit.top, 16);
    EXPECT_LE(lit.right, 106 + expected.z + 8);
    EXPECT_LE(lit.bottom, 16 + expected.w + 8);
    const Rgba brightest = [&] {
        Rgba best{0, 0, 0, 0};
        for (std::size_t i = 0; i < drawn.size(); i += 4)
            if (drawn[i + 3] > best.a) best = Rgba{drawn[i], drawn[i + 1], drawn[i + 2], drawn[i + 3]};
        return best;
    }();
    EXPECT_EQ(brightest, (Rgba{255, 255, 255, 255}));

    // A narrow parent cuts the text at its right edge.
    target_->begin();
    panel.size = vec2(30, 200);
    ov::UI::begin();
    panel.draw();
    ov::UI::end();
    const PixelBox cut = ov::test::litBox(target_->pixels(), windowWidth, windowHeight);
    ASSERT_FALSE(cut.empty());
    EXPECT_LE(cut.right, 130);
    EXPECT_LT(cut.right, lit.right);
}

}  // namespace
