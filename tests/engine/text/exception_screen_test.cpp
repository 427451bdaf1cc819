#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bind/exception.hpp"
#include "bind/sdl2.hpp"
#include "engine/core/err.hpp"
#include "engine/core/strings.hpp"
#include "engine/core/window.hpp"
#include "engine/game/game.hpp"
#include "engine/render/fbo.hpp"
#include "support/process.hpp"
#include "text_gl.hpp"

namespace {

using ov::GameFont;
using ov::test::litBox;
using ov::test::PixelBox;
using svmath::vec2;

class ExceptionScreenTest : public testing::Test {
protected:
    void SetUp() override { ov::test::ensureFonts(); }

    static float width(std::u32string_view text) { return GameFont->measure(text).x; }
};

TEST_F(ExceptionScreenTest, EveryLineFeedStartsALineCentredOnTheAnchor) {
    ov::ovSetException(bind::Exception(
        "Game content not found!\nMake sure the runtime executable is in the game directory."));
    EXPECT_EQ(GameFont->size(), 20);
    const float lineHeight = GameFont->getMetrics().y;
    const auto& lines = ov::ovExceptionLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], U"Game content not found!");
    EXPECT_EQ(lines[1], U"Make sure the runtime executable is in the game directory.");
    const auto& offsets = ov::ovExceptionOffsets();
    ASSERT_EQ(offsets.size(), 2u);
    EXPECT_EQ(offsets[0], vec2(-width(lines[0]) / 2, -10));
    EXPECT_EQ(offsets[1], vec2(-width(lines[1]) / 2, lineHeight));
    // The second line lies a line height and 10 pixels below the first.
    EXPECT_EQ(offsets[1].y - offsets[0].y, lineHeight + 10);
}

TEST_F(ExceptionScreenTest, TrailingLineFeedAddsAnEmptyLineAndASecondExceptionReplacesTheFirst) {
    ov::ovSetException(bind::Exception("one\ntwo\n"));
    ov::ovSetException(bind::Exception("only\n"));
    const auto& lines = ov::ovExceptionLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], U"");
    EXPECT_EQ(ov::ovExceptionOffsets()[1], vec2(0, GameFont->getMetrics().y));
}

TEST_F(ExceptionScreenTest, MalformedUtf8IsShownWithReplacementCharacters) {
    EXPECT_NO_THROW(ov::ovSetException(bind::Exception("bad \xFF byte\n\xE3\x81")));
    const auto& lines = ov::ovExceptionLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], U"bad \uFFFD byte");
    EXPECT_EQ(lines[1], U"\uFFFD");
    ov::test::TextTarget target(320, 200);
    target.begin();
    EXPECT_NO_THROW(ov::ovRenderException());
}

TEST_F(ExceptionScreenTest, VersionTextIsTheCommitIdentifier) {
    const std::string_view version = ov::ovEngineVersion;
    ASSERT_EQ(version.size(), 14u);
    EXPECT_EQ(version.substr(0, 7), "commit+");
    EXPECT_EQ(version.find_first_not_of("0123456789abcdef", 7), std::string_view::npos);
}

// Runs the real exception loop for one frame: a close event waits in the
// queue, so the loop draws once and ends. The window stays asked to close,
// so this test comes last in this program.
TEST_F(ExceptionScreenTest, LoopShowsTwoCentredLinesAndTheVersionThenClosesOnTheCloseEvent) {
    ov::ovCleanup = [] {};
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = SDL_GetWindowID(ov::GameWindow->winPtr());
    ASSERT_EQ(SDL_PushEvent(&close), 1) << SDL_GetError();

    const svmath::vec2i viewport(960, 540);
    ov::_ovRenderExceptionLoop(viewport, bind::Exception("first line\nsecond line"));
    EXPECT_TRUE(ov::GameWindow->isExitRequested());

    // The last frame is still in the game framebuffer: twice the logical size.
    ASSERT_NE(ov::framebuffer, nullptr);
    const int scale = 2, w = viewport.x * scale, h = viewport.y * scale;
    glBindFramebuffer(GL_FRAMEBUFFER, ov::framebuffer->fboId());
    const auto pixels = ov::test::TextTarget::flipRows(ov::test::readPixels(0, 0, w, h), w, h);

    const float lineHeight = GameFont->getMetrics().y;
    const vec2 anchor(480, 270 - 1.5f * lineHeight);
    // Each line's band, in real pixels: its top and one line height down.
    const auto band = [&](float top, float left, float right) {
        return PixelBox{static_cast<int>(std::floor(left * scale)), static_cast<int>(std::floor(top * scale)),
                        static_cast<int>(std::ceil(right * scale)),
                        static_cast<int>(std::ceil((top + lineHeight) * scale))};
    };
    const float first = width(U"first line"), second = width(U"second line");
    const PixelBox firstBand = band(anchor.y - 10, anchor.x - first / 2, anchor.x + first / 2);
    const PixelBox secondBand = band(anchor.y + lineHeight, anchor.x - second / 2, anchor.x + second / 2);
    const std::u32string version = ov::ovToEngineString("v. " + std::string(ov::ovEngineVersion));
    const PixelBox versionBand = band(8, 8, 8 + width(version));

    for (const PixelBox& expected : {firstBand, secondBand, versionBand}) {
        const PixelBox lit = litBox(pixels, w, h, expected, ov::test::Red);
        ASSERT_FALSE(lit.empty()) << "nothing drawn in " << expected;
        // Centred (or, for the version, at its place): the lit pixels fill
        // their band's width up to the glyphs' side bearings.
        EXPECT_LE(std::abs((lit.left - expected.left) - (expected.right - lit.right)), 6 * scale)
            << lit << " in " << expected;
        EXPECT_GT(lit.width(), expected.width() - 6 * scale) << lit << " in " << expected;
    }
    EXPECT_LE(std::abs((firstBand.left + firstBand.right) / 2 - viewport.x), 1);
    // Nothing is drawn outside the three bands, and the text is white.
    const PixelBox all = litBox(pixels, w, h, {}, ov::test::Red);
    EXPECT_EQ(all.top, litBox(pixels, w, h, versionBand, ov::test::Red).top);
    EXPECT_EQ(all.bottom, litBox(pixels, w, h, secondBand, ov::test::Red).bottom);
    EXPECT_LE(all.bottom, secondBand.bottom);
    std::uint8_t brightest = 0;
    for (std::size_t i = 0; i < pixels.size(); i += 4) brightest = std::max(brightest, pixels[i + 2]);
    EXPECT_EQ(brightest, 255);
}

// The whole program path: start-up, an init callback that throws, the
// exception screen, a window-close event, a clean exit.
TEST(ExceptionScreenProgram, ExitsCleanlyOnWindowCloseAndLogsTheFontSystemInOrder) {
    const auto result = ovtest::runProcess(OV_EXCEPTION_PROGRAM, {}, std::filesystem::temp_directory_path());
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = result.out.find('\n', start)) != std::string::npos;
         start = end + 1)
        lines.push_back(result.out.substr(start, end - start));
    const auto at = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) - lines.begin();
    };
    const auto renderer = at("[Engine] info: Renderer initialized...");
    ASSERT_LT(renderer, static_cast<std::ptrdiff_t>(lines.size())) << result.out;
    // The font system's only line comes right between the two engine lines.
    EXPECT_EQ(at("[FontLoader] info: Loading [Murecho Medium] from memory with size " +
                 std::to_string(ov::ovBuiltinFontData().size())),
              renderer + 1)
        << result.out;
    EXPECT_EQ(at("[Engine] info: Font system initialized..."), renderer + 2) << result.out;
    EXPECT_NE(result.out.find("shown: first line|second line"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("cleanup"), std::string::npos) << result.out;
}

}  // namespace
