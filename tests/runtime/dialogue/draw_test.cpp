// Drawing through a recording glyph sink: where each glyph goes, in which
// colour, with which effect, and what the speech box shows for lines and
// questions.

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include "bind/exception.hpp"
#include "recording_sink.hpp"
#include "runtime/elements/dialogue.hpp"

namespace {

using ov::runtime::DialogueRenderer;
using ov::runtime::test::DrawnGlyph;
using ov::runtime::test::RecordingSink;
using svmath::vec2;
using svmath::vec4;

// Glyph colours are red, green, blue and opacity, each from 0 to 1. Black is the outline expected
// around every drawn glyph, whatever colour fills it.
const vec4 White(1, 1, 1, 1);
const vec4 Black(0, 0, 0, 1);
const vec4 Yellow(1, 1, 0, 1);
const vec4 Red(1, 0, 0, 1);

// Shorthands for writing expected positions as sums: 2 * A is 20 across and 2 * L is 48 down.
constexpr float A = RecordingSink::Advance;
constexpr float L = RecordingSink::LineHeight;

// Allows for float rounding only. A mismatch is reported with `what` and the test goes on, so one
// run shows all wrong components.
void expectVec(vec2 actual, vec2 expected, const char* what) {
    EXPECT_FLOAT_EQ(actual.x, expected.x) << what;
    EXPECT_FLOAT_EQ(actual.y, expected.y) << what;
}
void expectVec(vec4 actual, vec4 expected, const char* what) {
    EXPECT_FLOAT_EQ(actual.x, expected.x) << what;
    EXPECT_FLOAT_EQ(actual.y, expected.y) << what;
    EXPECT_FLOAT_EQ(actual.z, expected.z) << what;
    EXPECT_FLOAT_EQ(actual.w, expected.w) << what;
}

// A renderer whose effects are reproducible: a fixed time and a queue of
// random numbers.
struct Fixture {
    // Both callbacks keep the address of this fixture, so it must stay where it was built; a
    // copy's renderer would still read the first fixture's time and queue.
    Fixture() {
        text.setClock([this] { return time; });
        text.setRandom([this] {
            // An empty queue gives 0, which the shake turns into no offset.
            if (randoms.empty()) return std::uint32_t{0};
            const std::uint32_t r = randoms.front();
            randoms.pop_front();
            return r;
        });
    }
    DialogueRenderer text;
    RecordingSink sink;
    double time = 0;
    // Taken from the front, two for each shaken glyph. What is left afterwards tells how many the
    // draw used.
    std::deque<std::uint32_t> randoms;
};

// One glyph a case expects. Rotation and outline are left out because they are the same for all
// layout cases: upright and black.
struct Expected {
    char32_t character;
    vec2 position;
    vec4 colour;
};

struct LayoutCase {
    const char* name;
    std::u32string text;
    vec4 colour;
    std::vector<Expected> glyphs;
};

// Lets a failing case be printed by its name.
std::ostream& operator<<(std::ostream& os, const LayoutCase& c) { return os << c.name; }

class Layout : public testing::TestWithParam<LayoutCase> {};

// Each case is drawn from (100, 50), so the pen starts there and a line feed brings x back to 100.
TEST_P(Layout, PlacesAndColoursEveryGlyph) {
    const LayoutCase& c = GetParam();
    Fixture f;
    f.text.drawFormatted(f.sink, vec2(100, 50), c.text, c.colour);
    ASSERT_EQ(f.sink.glyphs.size(), c.glyphs.size()) << std::string(f.sink.characters().begin(), f.sink.characters().end());
    for (std::size_t i = 0; i < c.glyphs.size(); ++i) {
        const DrawnGlyph& g = f.sink.glyphs[i];
        EXPECT_EQ(g.character, c.glyphs[i].character) << "glyph " << i;
        expectVec(g.position, c.glyphs[i].position, "position");
        expectVec(g.colour, c.glyphs[i].colour, "colour");
        expectVec(g.outline, Black, "outline");
        EXPECT_EQ(g.rotation, 0.0f);
    }
}

// A code changes the glyphs after it but takes no room: in "a§cFF0000FFbc" the 'b' stands at 110,
// right after 'a', although ten characters lie between them. Digits come in pairs for red, green,
// blue and opacity, so 80ff0040 is 128/255, 1, 0 and 64/255. A reset goes to white and not to the
// colour passed in, which is why the 'b' of the yellow ResetAfterColour case is white.
INSTANTIATE_TEST_SUITE_P(
    Texts, Layout,
    testing::Values(
        LayoutCase{"PenMovesByTheAdvance", U"ab", White, {{U'a', {100, 50}, White}, {U'b', {110, 50}, White}}},
        LayoutCase{"LineFeedReturnsToTheStart", U"ab\nc", White,
                   {{U'a', {100, 50}, White}, {U'b', {110, 50}, White}, {U'c', {100, 50 + L}, White}}},
        LayoutCase{"GivenColour", U"a", Yellow, {{U'a', {100, 50}, Yellow}}},
        LayoutCase{"ColourCode", U"a§cFF0000FFbc", White,
                   {{U'a', {100, 50}, White}, {U'b', {110, 50}, Red}, {U'c', {120, 50}, Red}}},
        LayoutCase{"LowerCaseHexDigits", U"§c80ff0040a", White, {{U'a', {100, 50}, {128 / 255.f, 1, 0, 64 / 255.f}}}},
        LayoutCase{"ResetAfterColour", U"§cFF0000FFa§rb", Yellow, {{U'a', {100, 50}, Red}, {U'b', {110, 50}, White}}},
        LayoutCase{"ResetInsideAHighlightedOption", U"> §rYes", Yellow,
                   {{U'>', {100, 50}, Yellow}, {U' ', {110, 50}, Yellow}, {U'Y', {120, 50}, White},
                    {U'e', {130, 50}, White}, {U's', {140, 50}, White}}},
        LayoutCase{"PauseDrawsNothing", U"a§pb", White, {{U'a', {100, 50}, White}, {U'b', {110, 50}, White}}},
        LayoutCase{"OtherLetterIsDrawnWithoutItsSign", U"§xa", White,
                   {{U'x', {100, 50}, White}, {U'a', {110, 50}, White}}},
        LayoutCase{"DoubledSignDrawsOneSign", U"§§a", White, {{U'§', {100, 50}, White}, {U'a', {110, 50}, White}}},
        // Codes cut short by the end of what is drawn show nothing of themselves.
        LayoutCase{"SignAtTheEnd", U"a§", White, {{U'a', {100, 50}, White}}},
        LayoutCase{"ColourCodeMissingADigit", U"a§cFF0000F", White, {{U'a', {100, 50}, White}}},
        LayoutCase{"ColourCodeWithoutDigits", U"a§c", White, {{U'a', {100, 50}, White}}},
        LayoutCase{"ColourCodeEndingTheText", U"a§cFF0000FF", White, {{U'a', {100, 50}, White}}}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

class BadColour : public testing::TestWithParam<std::u32string> {};

// A code with all its eight characters but a wrong one among them is an error, unlike a code cut
// short by the end of the text, which is dropped silently.
TEST_P(BadColour, ThrowsNamingTheCode) {
    Fixture f;
    // The letters on both sides keep the code away from the end of the text and show that the
    // message quotes the code alone.
    const std::u32string text = U"ab" + GetParam() + U"cd";
    try {
        f.text.drawFormatted(f.sink, vec2(0, 0), text, White);
        FAIL() << "no exception";
    } catch (const bind::Exception& e) {
        // The message is UTF-8, so the sign becomes its two bytes; the other characters in these
        // codes are ASCII and fit one byte.
        std::string code;
        for (char32_t c : GetParam()) {
            if (c == U'§')
                code += "\xC2\xA7";
            else
                code += static_cast<char>(c);
        }
        // The quotes are part of the search: a message that also took in the 'b' before or the 'c'
        // after the code would not match.
        EXPECT_NE(std::string(e.what()).find("'" + code + "'"), std::string::npos) << e.what();
    }
}

// A sign, a leading space and a 0x prefix are things the usual library number parsers accept, so
// they prove that all eight characters are checked as hex digits. The last two cases put the wrong
// character in the final place.
INSTANTIATE_TEST_SUITE_P(Codes, BadColour,
                         testing::Values(U"§cFF00GG00", U"§c+F000000", U"§c 0000000", U"§c0x000000",
                                         U"§cFF0000F-", U"§cFF0000F\n"));

// The phase is twice the time plus the glyph's index. At time 0.25 'a' has phase 0.5 and moves by
// 4 * sin(0.5), about 1.92, while 'b' has 1.5 and moves by about 3.99.
TEST(Effects, WaveMovesAndTurnsEachGlyphByItsIndex) {
    Fixture f;
    f.time = 0.25;
    f.text.drawFormatted(f.sink, vec2(100, 50), U"§wa\nb§w§pc", White);
    ASSERT_EQ(f.sink.glyphs.size(), 3u);
    // The line feed counts no glyph.
    for (int n = 0; n < 2; ++n) {
        const double phase = 2 * 0.25 + n;
        const DrawnGlyph& g = f.sink.glyphs[n];
        EXPECT_NEAR(g.position.y - (n == 0 ? 50 : 50 + L), 4 * std::sin(phase), 1e-5);
        // Both letters begin a line, and the wave leaves x alone.
        EXPECT_FLOAT_EQ(g.position.x, 100.0f);
        EXPECT_FLOAT_EQ(g.rotation, -static_cast<float>(0.05 * std::sin(phase)));
    }
    // Wave toggled off again: back on the line, unturned.
    expectVec(f.sink.glyphs[2].position, vec2(110, 50 + L), "after wave");
    EXPECT_EQ(f.sink.glyphs[2].rotation, 0.0f);
}

// A random number r becomes an offset of r / 2^31, from 0 to just under 2: 0x80000000 gives 1 and
// 0x40000000 gives 0.5. The first number of a pair moves x, the second y.
TEST(Effects, ShakeOffsetsByTwoRandomNumbersAndKeepsTheRotation) {
    Fixture f;
    f.time = 1.0;
    f.randoms = {0x80000000u, 0x40000000u, 0xC0000000u, 0u};
    f.text.drawFormatted(f.sink, vec2(100, 50), U"§wa§w§sbc§sd", White);
    ASSERT_EQ(f.sink.glyphs.size(), 4u);
    // 'a' is glyph 0 at time 1, so its phase is 2.
    const float waveRotation = -static_cast<float>(0.05 * std::sin(2.0));
    EXPECT_FLOAT_EQ(f.sink.glyphs[0].rotation, waveRotation);
    expectVec(f.sink.glyphs[1].position, vec2(110 + 1.0f, 50 + 0.5f), "first shake");
    // The pen ignores the offsets: 'c' starts from 120, not from where the shaken 'b' landed.
    expectVec(f.sink.glyphs[2].position, vec2(120 + 1.5f, 50 + 0.0f), "second shake");
    // Shake keeps the rotation the wave left.
    EXPECT_FLOAT_EQ(f.sink.glyphs[1].rotation, waveRotation);
    EXPECT_FLOAT_EQ(f.sink.glyphs[2].rotation, waveRotation);
    expectVec(f.sink.glyphs[3].position, vec2(130, 50), "after shake");
    EXPECT_EQ(f.sink.glyphs[3].rotation, 0.0f);
}

TEST(Effects, ResetStopsWaveAndShake) {
    Fixture f;
    f.time = 0.5;
    // Numbers that would move the glyph by (1, 1) if the shake were still on.
    f.randoms = {0x80000000u, 0x80000000u};
    f.text.drawFormatted(f.sink, vec2(0, 0), U"§w§s§ra", White);
    ASSERT_EQ(f.sink.glyphs.size(), 1u);
    expectVec(f.sink.glyphs[0].position, vec2(0, 0), "reset");
    EXPECT_EQ(f.sink.glyphs[0].rotation, 0.0f);
    // Both numbers are still queued, so the reset took effect before a shake was worked out.
    EXPECT_EQ(f.randoms.size(), 2u);
}

// The speech box: the revealed text, a finished question's options and the
// speaker's name.

std::u32string drawnText(const RecordingSink& sink) { return sink.characters(); }

// The limit makes a line that doesn't finish fail its test instead of hanging it.
void reveal(DialogueRenderer& text) {
    for (int i = 0; i < 1000 && !text.isDone(); ++i) text.update();
}

TEST(SpeechBox, DrawsOnlyTheRevealedPartAndTheSpeaker) {
    Fixture f;
    f.text.push("Ayla", "Hello");
    // At the default speed a letter appears every fifth update, so ten updates show two.
    for (int i = 0; i < 10; ++i) f.text.update();
    f.text.draw(f.sink, vec2(96, 408));
    EXPECT_EQ(drawnText(f.sink), U"He");
    EXPECT_EQ(f.sink.sizes, std::vector<std::int32_t>{DialogueRenderer::TextSize});
    ASSERT_EQ(f.sink.texts.size(), 1u);
    EXPECT_EQ(f.sink.texts[0].text, U"Ayla");
    // The name stands 16 left of and 28 above the given position: 96 - 16 and 408 - 28. It is
    // drawn whole through the sink's text call, not glyph by glyph.
    expectVec(f.sink.texts[0].position, vec2(80, 380), "speaker");
    expectVec(f.sink.texts[0].colour, White, "speaker colour");
    expectVec(f.sink.texts[0].outline, Black, "speaker outline");
    EXPECT_EQ(f.sink.flushes, 1);
}

TEST(SpeechBox, ColourCodeAppliesOnceItsDigitsAreShown) {
    Fixture f;
    f.text.push("", "Hi §cFF0000FF");
    // The cursor stands at 12 of 13, inside the code, which must neither throw nor show its
    // digits.
    f.text.skip();  // everything but the last digit
    f.text.draw(f.sink, vec2(0, 0));
    EXPECT_EQ(drawnText(f.sink), U"Hi ");
}

TEST(SpeechBox, EmptyLineDrawsNothingNotEvenTheName) {
    Fixture f;
    f.text.push("Ayla", "");
    f.text.draw(f.sink, vec2(96, 408));
    EXPECT_TRUE(f.sink.glyphs.empty());
    EXPECT_TRUE(f.sink.texts.empty());
}

TEST(SpeechBox, OptionsAppearOnceTheQuestionIsDone) {
    Fixture f;
    f.text.pushQuestions("Go?", {"Yes", "No"});
    f.text.update();
    f.text.draw(f.sink, vec2(96, 382));
    // One update is too few for the first letter, and the options wait for the whole question.
    EXPECT_TRUE(f.sink.glyphs.empty());

    reveal(f.text);
    f.text.selNext();
    // A new sink drops what the first draw recorded, so the flush count below covers one draw.
    f.sink = RecordingSink();
    f.text.draw(f.sink, vec2(96, 382));
    // The selected option is led by "> " and the others by two spaces. With three glyphs for the
    // question and five for the first option, the second option begins at index 8.
    EXPECT_EQ(drawnText(f.sink), U"Go?  Yes> No");
    const auto& g = f.sink.glyphs;
    ASSERT_EQ(g.size(), 12u);
    // Options start at x + 64, one measured line below the question each.
    expectVec(g[3].position, vec2(160, 382 + L), "first option");
    expectVec(g[3].colour, White, "unselected");
    expectVec(g[8].position, vec2(160, 382 + 2 * L), "second option");
    expectVec(g[8].colour, Yellow, "selected");
    EXPECT_TRUE(f.sink.texts.empty());
    EXPECT_EQ(f.sink.flushes, 1);
}

TEST(SpeechBox, MultiLineQuestionPushesTheOptionsDown) {
    Fixture f;
    f.text.pushQuestions("One\nTwo", {"A\nB", "C"});
    reveal(f.text);
    f.text.draw(f.sink, vec2(0, 0));
    const auto& g = f.sink.glyphs;
    ASSERT_EQ(drawnText(f.sink), U"OneTwo> AB  C");
    // The question measures two lines, so the options begin at 2 * L. The letter follows the
    // two-character mark, hence 2 * A.
    expectVec(g[8].position, vec2(64 + 2 * A, 2 * L), "A");
    // A line feed inside an option returns to the option's own left edge, under the mark. The next
    // option is pushed down by both lines.
    expectVec(g[9].position, vec2(64, 3 * L), "B");
    expectVec(g[12].position, vec2(64 + 2 * A, 4 * L), "C");
}

TEST(SpeechBox, EmptyQuestionShowsItsOptionsAtOnce) {
    Fixture f;
    f.text.pushQuestions("", {"Yes", "No"});
    f.text.draw(f.sink, vec2(0, 0));
    EXPECT_EQ(drawnText(f.sink), U"> Yes  No");
    // Even an empty question measures one line, which is why the first option isn't at y 0.
    expectVec(f.sink.glyphs[0].position, vec2(64, L), "first option");
}

// The question reveals one character while the option's code alone has ten. Cutting options at the
// question's cursor would lose the colour and the word.
TEST(SpeechBox, ColourCodeInAnOptionNeedsOnlyTheOptionsOwnLength) {
    Fixture f;
    f.text.pushQuestions("Q", {"§c00FF00FFGreen"});
    reveal(f.text);
    f.text.draw(f.sink, vec2(0, 0));
    ASSERT_EQ(drawnText(f.sink), U"Q> Green");
    expectVec(f.sink.glyphs[3].colour, vec4(0, 1, 0, 1), "option colour");
}

}  // namespace
