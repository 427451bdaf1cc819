/*
 * Checks the conversion from UTF-8 to UTF-32 with a table of valid and malformed inputs, and then
 * the two functions that step through UTF-8 text. Stepping forwards and backwards must find the
 * same character boundaries, also around a stray byte.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/strings.hpp"

namespace {

using ov::ovToEngineString;

struct Case {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    std::string utf8;
    std::u32string utf32;
};

class EngineString : public testing::TestWithParam<Case> {};

TEST_P(EngineString, Converts) { EXPECT_EQ(ovToEngineString(GetParam().utf8), GetParam().utf32); }

// E3 81 could begin a valid character, so the pair becomes one replacement; A0 may not follow ED,
// so each byte of ED A0 80 gets its own.
const std::u32string R = U"\uFFFD";

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, EngineString,
    testing::Values(Case{"empty", "", U""}, Case{"ascii", "ab\ncd", U"ab\ncd"},
                    Case{"twoByte", "\xC3\xA9", U"\u00E9"},
                    Case{"threeByte", "\xE3\x81\x82\xE6\xBC\xA2", U"\u3042\u6F22"},
                    Case{"fourByte", "\xF0\x9F\x98\x80", U"\U0001F600"},
                    Case{"nul", std::string("a\0b", 3), std::u32string(U"a\0b", 3)},
                    // Each maximal ill-formed subsequence is one U+FFFD.
                    Case{"strayContinuation", "a\x80" "b", U"a" + R + U"b"},
                    Case{"truncatedAtEnd", "a\xE3\x81", U"a" + R},
                    Case{"truncatedInside", "\xE3\x81z", R + U"z"},
                    Case{"overlong", "\xC0\xAF", R + R},
                    Case{"overlongThreeByte", "\xE0\x80\xAF", R + R + R},
                    Case{"surrogate", "\xED\xA0\x80", R + R + R},
                    Case{"aboveMax", "\xF4\x90\x80\x80", R + R + R + R},
                    Case{"invalidLead", "\xFF\xFEx", R + R + U"x"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(Utf8Steps, ForwardAndBackVisitTheSameBoundaries) {
    // a, é (2 bytes), a stray continuation byte, あ (3 bytes), 😀 (4 bytes)
    const std::string text = "a\xC3\xA9\x80\xE3\x81\x82\xF0\x9F\x98\x80";
    std::vector<std::size_t> forward{0};
    for (std::size_t at = 0; at < text.size(); at += ov::ovUtf8CharLength(text, at))
        forward.push_back(at + ov::ovUtf8CharLength(text, at));
    EXPECT_EQ(forward, (std::vector<std::size_t>{0, 1, 3, 4, 7, 11}));

    std::vector<std::size_t> back{text.size()};
    // Each step assigns the previous boundary to the position and puts it in front, which keeps
    // the list ascending; the walk stops at 0.
    for (std::size_t at = text.size(); at > 0;) back.insert(back.begin(), at = ov::ovUtf8PrevChar(text, at));
    EXPECT_EQ(back, forward);
    EXPECT_EQ(ov::ovUtf8CharLength(text, text.size()), 0u);
}

}  // namespace
