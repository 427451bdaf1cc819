#pragma once
// A glyph sink that records what the dialogue renderer draws, with a fixed
// advance per character and a fixed line height.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/elements/dialogue.hpp"

namespace ov::runtime::test {

struct DrawnGlyph {
    char32_t character;
    svmath::vec2 position;
    float rotation;
    svmath::vec4 colour;
    svmath::vec4 outline;
};

struct DrawnText {
    std::u32string text;
    svmath::vec2 position;
    svmath::vec4 colour;
    svmath::vec4 outline;
};

class RecordingSink final : public GlyphSink {
public:
    static constexpr float Advance = 10;
    static constexpr float LineHeight = 24;

    void setSize(std::int32_t pixels) override { sizes.push_back(pixels); }
    float lineHeight() override { return LineHeight; }
    svmath::vec2 measure(std::u32string_view text) override {
        float width = 0, line = 0, lines = 1;
        for (char32_t c : text) {
            if (c == U'\n') {
                ++lines;
                line = 0;
            } else {
                line += Advance;
                width = std::max(width, line);
            }
        }
        return svmath::vec2(width, lines * LineHeight);
    }
    float glyph(char32_t character, svmath::vec2 position, float rotation, svmath::vec4 colour,
                svmath::vec4 outline) override {
        glyphs.push_back({character, position, rotation, colour, outline});
        return Advance;
    }
    void text(std::u32string_view text, svmath::vec2 position, svmath::vec4 colour,
              svmath::vec4 outline) override {
        texts.push_back({std::u32string(text), position, colour, outline});
    }
    void flush() override { ++flushes; }
    float visibleRight() override { return right; }
    float advance(char32_t) override {
        ++advances;
        return Advance;
    }

    // The drawn characters in order.
    std::u32string characters() const {
        std::u32string out;
        for (const DrawnGlyph& g : glyphs) out.push_back(g.character);
        return out;
    }

    std::vector<std::int32_t> sizes;
    std::vector<DrawnGlyph> glyphs;
    std::vector<DrawnText> texts;
    int flushes = 0;
    // Everything is visible unless a test moves the edge.
    float right = std::numeric_limits<float>::infinity();
    int advances = 0;
};

}  // namespace ov::runtime::test
