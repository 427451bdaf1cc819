#include "runtime/elements/dialogue.hpp"

#include <algorithm>
#include <cmath>
#include <random>

#include "bind/exception.hpp"
#include "engine/core/strings.hpp"
#include "engine/game/game.hpp"
#include "engine/math/camera.hpp"
#include "engine/render/texture/font.hpp"

namespace ov::runtime {

using svmath::vec2;
using svmath::vec4;

namespace {

const vec4 White(1, 1, 1, 1);
const vec4 Black(0, 0, 0, 1);
const vec4 Yellow(1, 1, 0, 1);

// Length of a colour code: the sign, the letter and eight digits.
constexpr std::size_t ColourCodeLength = 10;

// The shake effect's generator when the game gives none.
std::uint32_t defaultRandom() {
    thread_local std::mt19937 generator;
    return generator();
}

int hexDigit(char32_t c) {
    if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
    if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a') + 10;
    if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A') + 10;
    return -1;
}

// The colour of a whole code "§cRRGGBBAA": exactly two hexadecimal digits
// per channel.
vec4 parseColourCode(std::u32string_view code) {
    float channels[4];
    for (std::size_t byte = 0; byte < 4; ++byte) {
        const int high = hexDigit(code[2 + 2 * byte]);
        const int low = hexDigit(code[3 + 2 * byte]);
        if (high < 0 || low < 0)
            throw bind::Exception("Invalid colour code '" + ovToUTF8(code) +
                                  "': expected eight hexadecimal digits RRGGBBAA");
        channels[byte] = static_cast<float>(high * 16 + low) / 255.0f;
    }
    return vec4(channels[0], channels[1], channels[2], channels[3]);
}

// A text of the script as UTF-32: well-formed UTF-8 of at most
// MaxTextLength characters. `what` names the text in the message. The length
// is counted before anything is made, so a huge text costs one pass over it.
std::u32string scriptText(std::string_view utf8, const char* what) {
    constexpr std::size_t limit = DialogueRenderer::MaxTextLength;
    // Every character takes at least one byte.
    if (utf8.size() > limit) {
        std::size_t characters = 0;
        for (std::size_t at = 0; at < utf8.size(); at += ovUtf8CharLength(utf8, at)) ++characters;
        if (characters > limit)
            throw bind::Exception(std::string(what) + " holds at most " + std::to_string(limit) +
                                  " characters, but this one has " + std::to_string(characters));
    }
    return ovToEngineStringChecked(utf8);
}

}  // namespace

// ---------------------------------------------------------------------------
// The engine font as a sink

void EngineFontSink::setSize(std::int32_t pixels) {
    if (GameFont) GameFont->setSize(pixels);
}

float EngineFontSink::lineHeight() { return GameFont ? GameFont->getMetrics().y : 0.0f; }

vec2 EngineFontSink::measure(std::u32string_view text) {
    return GameFont ? GameFont->measure(text) : vec2(0, 0);
}

float EngineFontSink::glyph(char32_t character, vec2 position, float rotation, vec4 colour, vec4 outline) {
    Font* font = GameFont;
    if (!font) return 0.0f;
    const vec2 origin(0, 0);
    font->drawOutline(character, position, origin, rotation, outline);
    font->draw(character, position, origin, rotation, colour);
    // Drawing made the glyph when it could; one the font lacks does not move
    // the pen.
    const Glyph* cached = font->cachedGlyph(character, font->size());
    return cached ? cached->advance.x * font->scale() : 0.0f;
}

void EngineFontSink::text(std::u32string_view text, vec2 position, vec4 colour, vec4 outline) {
    if (GameFont) GameFont->draw(text, position, colour, outline);
}

void EngineFontSink::flush() {
    if (GameFont) GameFont->flush();
}

float EngineFontSink::visibleRight() {
    // Before any camera target is set there is no edge to go by.
    const std::int32_t width = ovCameraViewWidth();
    return width > 0 ? static_cast<float>(width) : std::numeric_limits<float>::infinity();
}

float EngineFontSink::advance(char32_t character) {
    Font* font = GameFont;
    if (!font) return 0.0f;
    if (const Glyph* cached = font->cachedGlyph(character, font->size())) return cached->advance.x * font->scale();
    // Not drawn yet: made now, as drawing would make it; a glyph the font
    // cannot make does not move the pen.
    try {
        return font->advance(character).x;
    } catch (const std::exception&) {
        return 0.0f;
    }
}

namespace {
EngineFontSink& engineSink() {
    static EngineFontSink sink;
    return sink;
}
}  // namespace

// ---------------------------------------------------------------------------
// Lines and questions

DialogueRenderer::DialogueRenderer() : clock_(&currTime), random_(&defaultRandom) {}

void DialogueRenderer::push(std::string_view name, std::string_view text) {
    std::u32string speaker = scriptText(name, "A speaker's name");
    std::u32string line = scriptText(text, "A line");
    speakerText_ = std::move(speaker);
    speaker_.assign(name);
    text_ = std::move(line);
    cursor_ = 0;
    // Every line starts its first wait afresh, whatever the previous line
    // left in the timer (a pause code at its end leaves it negative).
    timer_ = 0;
    options_.clear();
    done_ = text_.empty();
}

void DialogueRenderer::pushQuestions(std::string_view question, const std::vector<std::string>& options) {
    std::u32string text = scriptText(question, "A question");
    std::vector<std::u32string> answers;
    answers.reserve(options.size());
    for (const std::string& option : options) answers.push_back(scriptText(option, "An option"));
    text_ = std::move(text);
    speakerText_.clear();
    speaker_.clear();
    cursor_ = 0;
    timer_ = 0;
    options_ = std::move(answers);
    selection_ = 0;
    done_ = text_.empty();
}

void DialogueRenderer::setSpeed(float speed) { speed_ = speed > 0.0f ? speed : 1.0f; }

bool DialogueRenderer::getSpeakerAlwaysSpeaks() const { return forceTalk_ ? forceTalk_(speaker_) : false; }

void DialogueRenderer::skip() {
    done_ = true;
    const auto lastButOne = static_cast<std::int64_t>(text_.size()) - 1;
    cursor_ = std::max(cursor_, lastButOne);
}

void DialogueRenderer::selNext() {
    if (options_.empty()) return;
    selection_ = std::min(selection_ + 1, static_cast<std::int64_t>(options_.size()) - 1);
}

void DialogueRenderer::selPrev() {
    if (options_.empty()) return;
    selection_ = std::max(selection_ - 1, std::int64_t{0});
}

std::u32string_view DialogueRenderer::revealed() const {
    const auto count = std::clamp(cursor_, std::int64_t{0}, static_cast<std::int64_t>(text_.size()));
    return std::u32string_view(text_).substr(0, static_cast<std::size_t>(count));
}

// ---------------------------------------------------------------------------
// The typewriter

void DialogueRenderer::update() {
    if (text_.empty()) return;
    const float wait = static_cast<float>(ticksPerCharacter_) / speed_;
    if (wait > static_cast<float>(timer_)) {
        ++timer_;
        return;
    }
    timer_ = 0;
    const auto length = static_cast<std::int64_t>(text_.size());
    if (cursor_ + 1 > length) {
        done_ = true;
        return;
    }
    // A character followed by spaces shows together with the whole run.
    if (cursor_ + 1 < length && text_[cursor_ + 1] == U' ') {
        cursor_ += 1;
        while (cursor_ < length && text_[cursor_] == U' ') ++cursor_;
    } else {
        cursor_ += 1;
    }
    revealCodes(wait);
}

void DialogueRenderer::revealCodes(float wait) {
    const auto length = static_cast<std::int64_t>(text_.size());
    // Every pass moves the cursor at least one character on (the letter after
    // the sign lies inside the text), so this ends.
    while (cursor_ > 0 && text_[cursor_ - 1] == TextCodeSign) {
        const std::int64_t sign = cursor_ - 1;
        if (sign + 1 >= length) return;  // a sign at the very end has no letter
        std::int64_t next;
        switch (text_[sign + 1]) {
        case U'c':
            next = sign + 11;  // sign, letter, eight digits and the next character
            break;
        case U'p':
            // A reveal happens only once the timer has reached the wait, so
            // twice the wait fits the timer's range.
            timer_ = -static_cast<std::int64_t>(2.0f * wait);
            cursor_ = sign + 2;
            return;
        case U'r':
        case U's':
        case U'w':
            next = sign + 3;  // the code and the next character
            break;
        default:
            next = sign + 2;  // the sign and the letter it shows
            break;
        }
        cursor_ = std::min(next, length);
    }
}

// ---------------------------------------------------------------------------
// Drawing

void DialogueRenderer::drawFormatted(GlyphSink& sink, vec2 position, std::u32string_view text, vec4 colour) {
    bool wave = false, shake = false;
    vec2 offset(0, 0);
    float rotation = 0;
    std::int64_t drawnGlyphs = 0;
    vec2 pen = position;
    vec4 current = colour;
    const double time = clock_ ? clock_() : 0.0;
    // A glyph's ink may start a little left of its pen (bearing, outline,
    // wave rotation): one starting this far right of the edge shows nothing.
    const float hidden = sink.visibleRight() + CullMargin;

    const auto render = [&](char32_t character) {
        if (wave) {
            const double phase = 2.0 * time + static_cast<double>(drawnGlyphs);
            offset = vec2(0.0f, static_cast<float>(4.0 * std::sin(phase)));
            rotation = static_cast<float>(0.05 * std::sin(phase));
        } else if (shake) {
            // Two uniform numbers in [0, 1); the rotation keeps its last value.
            const double u1 = static_cast<double>(random_()) / 4294967296.0;
            const double u2 = static_cast<double>(random_()) / 4294967296.0;
            offset = vec2(static_cast<float>(2.0 * u1), static_cast<float>(2.0 * u2));
        } else {
            offset = vec2(0, 0);
            rotation = 0;
        }
        if (character == U'\n') {
            pen.x = position.x;
            pen.y += sink.lineHeight();
            return;
        }
        // Past the right edge of the screen a glyph cannot be seen: the pen
        // only moves on. Each frame then costs what is visible, not the whole
        // revealed line. The effects above still ran, so the glyphs after the
        // next line feed look the same either way.
        const vec2 at = pen + offset;
        if (at.x > hidden)
            pen.x += sink.advance(character);
        else
            pen.x += sink.glyph(character, at, -rotation, current, Black);
        ++drawnGlyphs;
    };

    const std::size_t length = text.size();
    std::size_t i = 0;
    while (i < length) {
        const char32_t character = text[i];
        if (character != TextCodeSign) {
            render(character);
            ++i;
            continue;
        }
        if (i + 1 >= length) break;  // a sign at the end draws nothing
        switch (text[i + 1]) {
        case U'c':
            // Applied once all eight digits are inside the drawn text; until
            // then the unfinished code shows nothing.
            if (i + ColourCodeLength <= length) {
                current = parseColourCode(text.substr(i, ColourCodeLength));
                i += ColourCodeLength;
            } else {
                i = length;
            }
            break;
        case U'p':
            i += 2;
            break;
        case U'r':
            wave = false;
            shake = false;
            current = White;
            i += 2;
            break;
        case U's':
            shake = !shake;
            i += 2;
            break;
        case U'w':
            wave = !wave;
            i += 2;
            break;
        default:
            render(text[i + 1]);
            i += 2;
            break;
        }
    }
}

void DialogueRenderer::drawFormatted(vec2 position, std::u32string_view text, vec4 colour) {
    drawFormatted(engineSink(), position, text, colour);
}

void DialogueRenderer::draw(GlyphSink& sink, vec2 position) {
    sink.setSize(TextSize);
    // An empty line draws nothing; an empty question still shows its options.
    if (text_.empty() && !isQuestion()) return;
    const std::u32string_view shown = revealed();
    drawFormatted(sink, position, shown, White);

    if (isQuestion() && done_) {
        float height = sink.measure(shown).y;
        for (std::size_t i = 0; i < options_.size(); ++i) {
            const bool selected = static_cast<std::int64_t>(i) == selection_;
            optionScratch_.assign(selected ? U"> " : U"  ");
            optionScratch_.append(options_[i]);
            drawFormatted(sink, vec2(position.x + 64, position.y + height), optionScratch_,
                          selected ? Yellow : White);
            height += sink.measure(options_[i]).y;
        }
    }

    if (!speakerText_.empty()) sink.text(speakerText_, vec2(position.x - 16, position.y - 28), White, Black);
    sink.flush();
}

void DialogueRenderer::draw(vec2 position) { draw(engineSink(), position); }

}  // namespace ov::runtime
