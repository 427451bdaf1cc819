/*
 * Tests fonts by drawing real text into an off-screen target and by checking metrics, the glyph
 * cache and the quad queue. Drawing only queues quads and a flush puts them on the bound
 * framebuffer, so the pixel tests clear, draw, flush, read back and then compare boxes of lit
 * pixels. Many tests share the one game font of the process, so their fixture resets its scale and
 * size beforehand and empties its queue afterwards. Tests that need a tiny atlas, altered font
 * data or broken input build fonts of their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "bind/exception.hpp"
#include "engine/render/texture/font.hpp"
#include "text_gl.hpp"

namespace {

using ov::Font;
using ov::GameFont;
using ov::test::litBox;
using ov::test::PixelBox;
using ov::test::TextTarget;
using svmath::vec2;
using svmath::vec4;

const vec4 white(1, 1, 1, 1);
// Opaque, so an outline in this colour still counts as lit: litBox looks at alpha unless told
// otherwise.
const vec4 black(0, 0, 0, 1);

// The built-in font at 20 pixels, drawn into a 320 x 200 target.
class FontTest : public testing::Test {
protected:
    // GameFont outlives each test, so a scale of 2 or a size of 80 left by one test has to be
    // undone before the next one measures anything.
    void SetUp() override {
        ov::test::ensureFonts();
        ASSERT_NE(GameFont, nullptr);
        font = GameFont;
        font->setScale(1);
        font->setSize(20);
        target = std::make_unique<TextTarget>(320, 200);
    }
    // Quads left in the queue would otherwise show up in the next test's target. Fixture members
    // are destroyed after TearDown, so this test's target still exists during the flush.
    void TearDown() override { font->flush(); }

    // Draws with `paint`, flushes and returns the box of the lit pixels.
    template <class Paint>
    PixelBox drawn(Paint paint) {
        target->begin();
        paint(*font);
        // Without the flush the glyphs would still be waiting as quads and the read-back would
        // find an empty target.
        font->flush();
        return litBox(target->pixels(), target->width(), target->height());
    }

    // The horizontal advance of a text at the current size, unscaled.
    float lineAdvance(std::u32string_view text) {
        float sum = 0;
        for (char32_t c : text) sum += font->advance(c).x / font->scale();
        return sum;
    }

    Font* font = nullptr;
    std::unique_ptr<TextTarget> target;
};

TEST_F(FontTest, BuiltInFontIsRegisteredAsMurecho) {
    EXPECT_EQ(ov::chosenFont, "Murecho");
    ASSERT_EQ(ov::GameFonts.count("Murecho"), 1u);
    EXPECT_EQ(ov::GameFonts.at("Murecho").get(), GameFont);
    EXPECT_EQ(GameFont->name(), "Murecho Medium");
    EXPECT_EQ(GameFont->atlas().width(), 4096);
    EXPECT_EQ(GameFont->atlas().channels(), 1);
    EXPECT_EQ(ov::ovBuiltinFontData().size(), std::filesystem::file_size(OV_BUILTIN_FONT));
    EXPECT_TRUE(font->hasVertical());
}

TEST_F(FontTest, MeasureOfTwoLinesIsTheWiderLineByTwoLineHeights) {
    const float lineHeight = font->getMetrics().y;
    EXPECT_EQ(font->getMetrics(), vec2(20, lineHeight));
    EXPECT_GT(lineHeight, 20);
    const float wide = lineAdvance(U"Wide line");
    const float narrow = lineAdvance(U"ab");
    ASSERT_GT(wide, narrow);
    EXPECT_EQ(font->measure(U"ab\nWide line"), vec2(wide, 2 * lineHeight));
    EXPECT_EQ(font->measure(U"Wide line\nab"), vec2(wide, 2 * lineHeight));
    // The height counts line feeds plus one: empty text is still one line high, and a trailing
    // line feed adds an empty second line.
    EXPECT_EQ(font->measure(U""), vec2(0, lineHeight));
    EXPECT_EQ(font->measure(U"ab\n"), vec2(narrow, 2 * lineHeight));

    font->setScale(2);
    // Both axes scale, so two lines at scale 2 are 2 * 2 = 4 unscaled line heights. The cached
    // glyph keeps the unscaled advance, and advance() applies the scale.
    EXPECT_EQ(font->measure(U"ab\nWide line"), vec2(2 * wide, 4 * lineHeight));
    EXPECT_EQ(font->advance(U'a'), font->cachedGlyph(U'a', 20)->advance * 2.0f);
}

TEST_F(FontTest, DrawnTextLiesInsideItsMeasuredBox) {
    const std::u32string text = U"Hello\nWorld";
    const vec2 position(40, 30);
    const vec2 size = font->measure(text);
    const PixelBox lit = drawn([&](Font& f) { f.draw(text, position, white); });
    ASSERT_FALSE(lit.empty());
    // The right and bottom of a PixelBox are exclusive, so a glyph ending exactly on the measured
    // edge still passes the checks below.
    EXPECT_GE(lit.left, position.x) << lit;
    EXPECT_GE(lit.top, position.y) << lit;
    EXPECT_LE(lit.right, position.x + size.x) << lit;
    EXPECT_LE(lit.bottom, position.y + size.y) << lit;
    // Both lines are drawn: the box reaches into the second line.
    EXPECT_GT(lit.bottom, position.y + font->getMetrics().y) << lit;
}

TEST_F(FontTest, OutlineWidensTheTextByItsWidth) {
    const std::u32string text = U"Outline";
    const vec2 position(20, 20);
    const PixelBox fill = drawn([&](Font& f) { f.draw(text, position, white); });
    const PixelBox outlined = drawn([&](Font& f) { f.draw(text, position, white, black); });
    ASSERT_FALSE(fill.empty());
    // The outline reaches one pixel beyond the fill on each side: a fill from 20 to 60 becomes 19
    // to 61.
    EXPECT_EQ(outlined, (PixelBox{fill.left - 1, fill.top - 1, fill.right + 1, fill.bottom + 1}));
}

TEST_F(FontTest, ScaledTextIsScaledOnScreen) {
    const PixelBox once = drawn([&](Font& f) { f.draw(U"H", vec2(10, 10), white); });
    font->setScale(2);
    const PixelBox twice = drawn([&](Font& f) { f.draw(U"H", vec2(10, 10), white); });
    // The position is scaled along with the glyph: x = 10 lands on pixel 20, so each edge of the
    // box doubles as measured from the target's origin.
    EXPECT_EQ(twice, (PixelBox{once.left * 2, once.top * 2, once.right * 2, once.bottom * 2}));
}

TEST_F(FontTest, VerticalTextAdvancesDownwardsByTheVerticalAdvance) {
    const vec2 position(200, 10);
    const PixelBox one = drawn([&](Font& f) { f.drawVertical(U"口", position, white, black); });
    const PixelBox three = drawn([&](Font& f) { f.drawVertical(U"口口口", position, white, black); });
    const float step = font->cachedGlyph(U'口', 20)->verticalAdvance;
    EXPECT_EQ(step, 20);  // the face's own vertical metrics
    ASSERT_FALSE(one.empty());
    // The column ends at position.x (outline included).
    EXPECT_GE(one.left, position.x - font->getMetrics().x - 1) << one;
    EXPECT_LE(one.right, position.x + 1) << one;
    // The third glyph starts two steps below the first, so only the bottom edge moves, by 2 * 20 =
    // 40 pixels.
    EXPECT_EQ(three, (PixelBox{one.left, one.top, one.right, one.bottom + 2 * static_cast<int>(step)}));

    // A line feed starts the next column to the left, back at the top.
    const PixelBox columns = drawn([&](Font& f) { f.drawVertical(U"口\n口", position, white, black); });
    // The second column lies 20 pixels to the left and is as tall as the first, so the joint box
    // grows only at its left edge.
    EXPECT_EQ(columns, (PixelBox{one.left - 20, one.top, one.right, one.bottom}));
}

// The font program turns coverage into premultiplied white: where the glyph
// is not, nothing is lit (the hole of 口 stays dark), and no pixel's colour
// exceeds its alpha, also at the soft edges.
TEST_F(FontTest, GlyphsArePremultipliedCoverageWithTheirHolesUnlit) {
    font->setSize(80);
    target->begin();
    font->draw(U"口", vec2(20, 20), white);
    font->flush();
    const std::vector<std::uint8_t> px = target->pixels();
    const PixelBox lit = litBox(px, target->width(), target->height());
    ASSERT_GT(lit.width(), 40) << lit;
    ASSERT_GT(lit.height(), 40) << lit;
    const auto at = [&](int x, int y) { return px.data() + (static_cast<std::size_t>(y) * target->width() + x) * 4; };
    EXPECT_EQ(at((lit.left + lit.right) / 2, (lit.top + lit.bottom) / 2)[3], 0) << "the hole is lit";
    int soft = 0;
    for (int y = lit.top; y < lit.bottom; ++y)
        for (int x = lit.left; x < lit.right; ++x) {
            const std::uint8_t* p = at(x, y);
            if (p[3] > 0 && p[3] < 255) ++soft;
            // A half-covered white pixel reads about 128 in all four channels; colour not
            // multiplied by the coverage would read 255 over an alpha of 128 and fail. Fully
            // covered pixels read 255 either way, which is why the test also demands soft ones.
            ASSERT_LE(std::max({p[0], p[1], p[2]}), p[3]) << "pixel " << x << "," << y << " colour above its alpha";
        }
    EXPECT_GT(soft, 0) << "no partly covered pixel to judge";
}

// A line feed moves down by the unscaled line height, which the scale then
// applies to like any position: the second line of a scaled text lies where
// the same glyph drawn one line height lower lies.
TEST_F(FontTest, ALineFeedOfScaledTextAddsTheUnscaledLineHeight) {
    font->setScale(2);
    const vec2 position(10, 10);
    const float lineHeight = font->getMetrics().y;
    const PixelBox first = drawn([&](Font& f) { f.draw(U"H", position, white); });
    const PixelBox second = drawn([&](Font& f) { f.draw(U"H", position + vec2(0, lineHeight), white); });
    const PixelBox both = drawn([&](Font& f) { f.draw(U"H\nH", position, white); });
    ASSERT_FALSE(first.empty());
    ASSERT_LE(second.bottom, target->height()) << "the target is too small for the test";
    // Positions are multiplied by the scale when drawn, so a line height of 29 units would put the
    // second glyph 58 pixels lower.
    EXPECT_EQ(second.top - first.top, static_cast<int>(2 * lineHeight));
    EXPECT_EQ(both, (PixelBox{first.left, first.top, first.right, second.bottom}));
}

TEST_F(FontTest, OutlinedTextQueuesFiveQuadsPerGlyph) {
    font->flush();
    font->draw(U"ab\ncd", vec2(0, 0), white, black);
    // Four glyphs at five quads each, four for the outline and one for the fill; the line feed
    // queues none. The plain text after it adds one quad per glyph, giving 22.
    EXPECT_EQ(font->queuedQuads(), 20u);
    font->draw(U"ab", vec2(0, 0), white);
    EXPECT_EQ(font->queuedQuads(), 22u);
    font->flush();
    EXPECT_EQ(font->queuedQuads(), 0u);
}

TEST_F(FontTest, AFullQueueFlushesBeforeTheNextGlyph) {
    font->flush();
    for (int i = 0; i < 10'000; ++i) font->draw(U'x', vec2(0, 0), vec2(0, 0), 0, white);
    EXPECT_EQ(font->queuedQuads(), 10'000u);
    font->draw(U'x', vec2(0, 0), vec2(0, 0), 0, white);
    // The full queue was drawn and emptied first, so the count restarts at the one new glyph
    // instead of reaching 10,001.
    EXPECT_EQ(font->queuedQuads(), 1u);
}

TEST_F(FontTest, FlushLeavesBlendingOffAndDepthTestingOn) {
    font->draw(U"a", vec2(0, 0), white);
    font->flush();
    // These are states of the whole GL context, not of the font, so what flush leaves behind
    // applies to whatever is drawn next.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
}

TEST_F(FontTest, GlyphsAreCachedPerCharacterAndSize) {
    font->advance(U'q');
    // Later counts are compared with this one, because the shared font may already hold glyphs
    // from earlier tests. The rise by one below needs 'q' at size 24 to be new in this process.
    const std::size_t cached = font->cachedGlyphCount();
    font->setSize(20);  // unchanged: nothing happens
    font->advance(U'q');
    EXPECT_EQ(font->cachedGlyphCount(), cached);
    font->setSize(24);
    EXPECT_EQ(font->getMetrics().x, 24);
    font->advance(U'q');
    EXPECT_EQ(font->cachedGlyphCount(), cached + 1);
    font->setSize(20);
    font->advance(U'q');
    EXPECT_EQ(font->cachedGlyphCount(), cached + 1);
    EXPECT_NE(font->cachedGlyph(U'q', 24), nullptr);

    // A size FreeType refuses changes nothing.
    EXPECT_THROW(font->setSize(-3), bind::Exception);
    // Size and metrics are both checked: storing the size before FreeType refused it would leave a
    // font that claims -3 with metrics for 20.
    EXPECT_EQ(font->size(), 20);
    EXPECT_EQ(font->getMetrics().x, 20);
}

TEST_F(FontTest, LineFeedAdvancesNothingAndIsNotCached) {
    EXPECT_EQ(font->advance(U'\n'), vec2(0, 0));
    EXPECT_EQ(font->cachedGlyph(U'\n', 20), nullptr);
}

TEST_F(FontTest, SpaceTakesNoAtlasRoomButAdvances) {
    ASSERT_TRUE(font->genGlyphFor(U' '));
    const ov::Glyph* space = font->cachedGlyph(U' ', 20);
    ASSERT_NE(space, nullptr);
    // The area holds the place in the atlas as x, y, width and height. A glyph without pixels gets
    // all zeros but still counts as generated, so its advance is available.
    EXPECT_EQ(space->area, svmath::vec4i(0, 0, 0, 0));
    EXPECT_GT(space->advance.x, 0);
}

TEST_F(FontTest, MissingCharacterUsesTheMissingGlyphShape) {
    const char32_t unassigned = 0x10FFF0;  // a private-use point the font lacks
    EXPECT_GT(font->advance(unassigned).x, 0);
    const PixelBox lit = drawn([&](Font& f) { f.draw(std::u32string(1, unassigned), vec2(10, 10), white); });
    EXPECT_FALSE(lit.empty());
}

TEST(FontSystem, SwitchingToAnUnknownFontChangesNothing) {
    ov::test::ensureFonts();
    Font* before = GameFont;
    ov::ovSwitchFont("NoSuchFont");
    EXPECT_EQ(GameFont, before);
    EXPECT_EQ(ov::chosenFont, "Murecho");
    ov::ovSwitchFont("Murecho");
    EXPECT_EQ(GameFont, before);
}

TEST(FontSystem, DefaultFontSizes) {
    // This lookup takes the name exactly as written: KosugiMaru gives 24, while its lower-case
    // spelling falls back to 16. The lookup by current font, tested further down, matches the
    // lower-case names instead.
    EXPECT_EQ(ov::ovGetDefaultFontSizeFor("PixelMPlus10"), 10);
    EXPECT_EQ(ov::ovGetDefaultFontSizeFor("KosugiMaru"), 24);
    EXPECT_EQ(ov::ovGetDefaultFontSizeFor("kosugimaru"), 16);
    EXPECT_EQ(ov::ovGetDefaultFontSizeFor("Murecho"), 16);
    ov::test::ensureFonts();
    EXPECT_EQ(ov::ovGetDefaultFontSize(), 16);
}

// Fonts of their own, made from the built-in file.
class OwnFontTest : public testing::Test {
protected:
    void SetUp() override { ov::test::ensureFonts(); }
    static std::vector<std::uint8_t> builtin() {
        auto data = ov::ovBuiltinFontData();
        return {data.begin(), data.end()};
    }
};

TEST_F(OwnFontTest, AFullAtlasCachesGlyphsWithAnEmptyArea) {
    const auto bytes = builtin();
    Font tiny("Tiny", bytes, 20, 24);  // room for one glyph
    EXPECT_EQ(tiny.advance(U'口').x, 20);
    const svmath::vec4i first = tiny.cachedGlyph(U'口', 20)->area;
    EXPECT_EQ(first.x, 0);
    EXPECT_EQ(first.y, 0);
    EXPECT_GT(first.z * first.w, 24 * 24 / 2);  // no second one fits beside it
    EXPECT_EQ(tiny.advance(U'田').x, 20);
    // A glyph that found no room is cached all the same with its advance intact, so layout stays
    // right and drawing it still queues a quad.
    EXPECT_EQ(tiny.cachedGlyph(U'田', 20)->area, svmath::vec4i(0, 0, 0, 0));
    tiny.draw(U"田", vec2(0, 0), white);
    EXPECT_EQ(tiny.queuedQuads(), 1u);
    tiny.flush();
}

TEST_F(OwnFontTest, DefaultFontSizeComparesTheCurrentNameWithTheLowerCaseNames) {
    struct Case {
        const char* name;
        std::int32_t size;
    };
    testing::internal::CaptureStdout();
    auto font = std::make_unique<Font>("Extra", builtin(), 10, 64);
    testing::internal::GetCapturedStdout();
    // One font registered under each name in turn, made current, then taken
    // back out so that the built-in font stays the only one.
    for (const Case c : {Case{"pixelmplus", 10}, Case{"kosugimaru", 24}, Case{"PixelMPlus10", 16},
                         Case{"KosugiMaru", 16}}) {
        // The map owns the font during each round. The font's own name stays Extra throughout, so
        // the differing sizes come from the map key that was chosen.
        ov::GameFonts[c.name] = std::move(font);
        ov::ovSwitchFont(c.name);
        EXPECT_EQ(ov::chosenFont, c.name);
        EXPECT_EQ(ov::ovGetDefaultFontSize(), c.size) << c.name;
        // Switching back comes first, because GameFont still points at the font about to be taken
        // out. The move then leaves a null entry, which the erase removes.
        ov::ovSwitchFont("Murecho");
        font = std::move(ov::GameFonts.at(c.name));
        ov::GameFonts.erase(c.name);
    }
    EXPECT_EQ(ov::ovGetDefaultFontSize(), 16);
    EXPECT_EQ(ov::GameFonts.size(), 1u);
}

// The built-in font with its vertical header renamed: FreeType then sees no
// vertical metrics. Empty when the font has no such header.
std::vector<std::uint8_t> withoutVerticalMetrics(std::vector<std::uint8_t> bytes) {
    // A TrueType or OpenType file stores its table count at byte 4 as a big-endian 16-bit number:
    // bytes 0 and 18 give 18 tables.
    const std::size_t tables = (std::size_t(bytes[4]) << 8) | bytes[5];
    bool renamed = false;
    for (std::size_t i = 0; i < tables; ++i) {
        // The table records start at byte 12 and take 16 bytes each, tag first: record 3 is at 12
        // + 3 * 16 = 60.
        char* tag = reinterpret_cast<char*>(bytes.data() + 12 + i * 16);
        if (std::memcmp(tag, "vhea", 4) == 0) {
            // The new tag has the same length, so no table moves and the offsets in the other
            // records stay valid.
            std::memcpy(tag, "xhea", 4);
            renamed = true;
        }
    }
    return renamed ? bytes : std::vector<std::uint8_t>{};
}

TEST_F(OwnFontTest, AFontWithoutVerticalMetricsEstimatesTheColumnStep) {
    const auto bytes = withoutVerticalMetrics(builtin());
    ASSERT_FALSE(bytes.empty());

    testing::internal::CaptureStdout();
    Font flat("Flat", bytes, 20, 256);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(flat.hasVertical());
    EXPECT_NE(
        out.find("[FontLoader] warning: [Flat] does not have vertical font metrics! Font metrics will be "
                 "estimated, this may be innacurate."),
        std::string::npos)
        << out;

    TextTarget target(100, 200);
    const auto column = [&](std::u32string_view text) {
        target.begin();
        flat.drawVertical(text, vec2(60, 10), white, black);
        flat.flush();
        return litBox(target.pixels(), target.width(), target.height());
    };
    const PixelBox one = column(U"口");
    const PixelBox two = column(U"口口");
    const int step = static_cast<int>(std::lround(flat.getMetrics().y * 1.05));
    // Both columns start at the same place and end in the same glyph, so their bottoms differ by
    // exactly one step.
    EXPECT_EQ(two.bottom - one.bottom, step);
    EXPECT_EQ(two.top, one.top);
}

// The estimated column step is the line height times 1.05 rounded half
// away from zero: at a line height of 10 + 40k the product ends in exactly
// .5, where rounding down, half to even and half away all differ from one
// another or from the rule.
TEST_F(OwnFontTest, TheEstimatedColumnStepRoundsHalfAwayFromZero) {
    const auto bytes = withoutVerticalMetrics(builtin());
    ASSERT_FALSE(bytes.empty());
    testing::internal::CaptureStdout();
    Font flat("Flat", bytes, 20, 512);
    testing::internal::GetCapturedStdout();
    int lineHeight = 0;
    // A line height of 50 fits, since 50 * 1.05 = 52.5. The loop ends right after the matching
    // setSize, so the font keeps that size for the drawing below.
    for (int size = 8; size <= 120 && lineHeight == 0; ++size) {
        flat.setSize(size);
        if (static_cast<int>(flat.getMetrics().y) % 40 == 10) lineHeight = static_cast<int>(flat.getMetrics().y);
    }
    ASSERT_NE(lineHeight, 0) << "no size gives a line height of 10 + 40k";
    // Whole-number arithmetic keeps the expected value free of floating-point rounding: for 50, 50
    // / 20 drops to 2 and the 1 rounds the lost half up, 50 + 2 + 1 = 53.
    const int step = lineHeight + lineHeight / 20 + 1;  // 10.5 -> 11, 52.5 -> 53, 94.5 -> 95

    TextTarget target(40 + static_cast<int>(flat.getMetrics().x), 3 * lineHeight + 40);
    const auto column = [&](std::u32string_view text) {
        target.begin();
        flat.drawVertical(text, vec2(flat.getMetrics().x + 20, 10), white, black);
        flat.flush();
        return litBox(target.pixels(), target.width(), target.height());
    };
    const PixelBox one = column(U"口");
    const PixelBox two = column(U"口口");
    ASSERT_FALSE(one.empty());
    // litBox cannot see past the target, so a bottom equal to its height could belong to a cut-off
    // glyph and make the step look too small.
    ASSERT_LT(two.bottom, target.height());
    EXPECT_EQ(two.bottom - one.bottom, step) << "line height " << lineHeight;
}

TEST_F(OwnFontTest, LoadingLogsAndReportsBadFiles) {
    const auto bytes = builtin();
    testing::internal::CaptureStdout();
    { Font fromMemory("Mem", bytes, 10, 64); }
    { Font fromFile("File", std::filesystem::path(OV_BUILTIN_FONT), 10, 64); }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[FontLoader] info: Loading [Mem] from memory with size " +
                       std::to_string(bytes.size()) + "\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("[FontLoader] info: Loading [File] from file [" OV_BUILTIN_FONT "]...\n"),
              std::string::npos)
        << out;

    const std::string text(256, '#');
    const std::vector<std::uint8_t> junk(text.begin(), text.end());
    // Returns the exception's text, with the log output hidden. The capture ends after the catch,
    // whether or not the maker threw, because googletest allows only one stdout capture at a time.
    const auto message = [](auto make) -> std::string {
        testing::internal::CaptureStdout();
        std::string text = "no exception";
        try {
            make();
        } catch (const bind::Exception& e) {
            text = e.what();
        }
        testing::internal::GetCapturedStdout();
        return text;
    };
    EXPECT_EQ(message([&] { Font("Junk", junk, 10, 64); }), "Unknown file format");

    const auto path = std::filesystem::temp_directory_path() / "ov_text_not_a_font.ttf";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // font opens it.
    std::ofstream(path) << text;
    EXPECT_EQ(message([&] { Font("Junk", path, 10, 64); }), "Unknown file format for " + path.string());
    std::filesystem::remove(path);
    // The file was just removed, so FreeType cannot open it; 1 is its error code for that.
    EXPECT_EQ(message([&] { Font("Gone", path, 10, 64); }), "Error 1 while loading font file");
}

}  // namespace
