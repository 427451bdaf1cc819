// Glyphs past the right edge of the screen are not drawn, only advanced
// over: what can be seen is exactly what an uncut drawing shows there, and a
// frame of a long revealed line draws about a screen's width of glyphs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recording_sink.hpp"
#include "runtime/elements/dialogue.hpp"

namespace {

using ov::runtime::DialogueRenderer;
using ov::runtime::test::DrawnGlyph;
using ov::runtime::test::RecordingSink;

// A renderer whose effects repeat: a fixed time and a counting generator.
struct Drawing {
    explicit Drawing(const std::u32string& line, float right) {
        text.setClock([] { return 1.5; });
        text.setRandom([this] { return next += 0x9E3779B9u; });
        sink.right = right;
        text.drawFormatted(sink, svmath::vec2(96, 400), line, svmath::vec4(1, 1, 1, 1));
    }
    DialogueRenderer text;
    RecordingSink sink;
    std::uint32_t next = 0;
};

bool same(const DrawnGlyph& a, const DrawnGlyph& b) {
    return a.character == b.character && a.position == b.position && a.rotation == b.rotation &&
           a.colour == b.colour && a.outline == b.outline;
}

TEST(Cull, WhatIsVisibleIsDrawnAsUncutAndTheRestOnlyAdvances) {
    const std::u32string run(300, U'a');
    // Effects and codes start and end past the edge; the lines after each
    // line feed come back into view.
    const std::u32string line = U"\u00A7w" + run + U"\u00A7s" + run + U"\n" + run + U"\u00A7cFF0000FF" + run +
                                U"\u00A7r\n\u00A7s" + run + U"\n" + run;
    const float edge = 960;
    const Drawing uncut(line, std::numeric_limits<float>::infinity());
    const Drawing cut(line, edge);

    std::vector<DrawnGlyph> visible;
    for (const DrawnGlyph& g : uncut.sink.glyphs)
        if (g.position.x <= edge + DialogueRenderer::CullMargin) visible.push_back(g);
    ASSERT_EQ(cut.sink.glyphs.size(), visible.size());
    for (std::size_t i = 0; i < visible.size(); ++i) EXPECT_TRUE(same(cut.sink.glyphs[i], visible[i])) << i;
    EXPECT_EQ(cut.sink.advances + static_cast<int>(cut.sink.glyphs.size()), static_cast<int>(uncut.sink.glyphs.size()));
    // Four lines of about a screen's width each.
    EXPECT_LT(cut.sink.glyphs.size(), 4u * 100u);
    EXPECT_EQ(uncut.sink.advances, 0);
}

TEST(Cull, AFullyRevealedLineOfTheLongestLengthDrawsOnlyWhatFitsOnScreen) {
    DialogueRenderer text;
    text.push("Ava", std::string(DialogueRenderer::MaxTextLength, 'x'));
    text.skip();
    while (text.cursor() < static_cast<std::int64_t>(DialogueRenderer::MaxTextLength)) text.update();
    RecordingSink sink;
    sink.right = 960;
    text.draw(sink, svmath::vec2(96, 400));
    EXPECT_LE(sink.glyphs.size(), static_cast<std::size_t>((960 - 96 + DialogueRenderer::CullMargin) / RecordingSink::Advance) + 1);
    EXPECT_EQ(sink.glyphs.size() + static_cast<std::size_t>(sink.advances), DialogueRenderer::MaxTextLength);
}

}  // namespace
