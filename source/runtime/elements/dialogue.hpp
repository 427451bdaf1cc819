#pragma once
// The speech box's text: who speaks, the line or question, how much of it the
// typewriter has revealed, and a question's options with the highlighted one.
//
// Lines may carry inline codes, a section sign U+00A7 followed by a letter:
//   §cRRGGBBAA  colour (eight hexadecimal digits)
//   §p          pause before the next character
//   §r          reset: wave and shake off, colour white
//   §s          toggle shake
//   §w          toggle wave
// Any other letter after the sign is shown as itself.
//
// Drawing goes through a GlyphSink, so that layout and effects can be checked
// without a GL context; the engine's font is the sink of the game.

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "svmath/linalg.hpp"

namespace ov::runtime {

// The section sign that starts an inline text code.
inline constexpr char32_t TextCodeSign = U'\u00A7';

// Where the dialogue renderer sends its text. Positions are the top left of
// the line, in the game's logical units.
class GlyphSink {
public:
    virtual ~GlyphSink() = default;
    // The pixel size of the text that follows.
    virtual void setSize(std::int32_t pixels) = 0;
    // The distance from one line to the next.
    virtual float lineHeight() = 0;
    // (width of the widest line, height of all lines) of a plain text.
    virtual svmath::vec2 measure(std::u32string_view text) = 0;
    // One character, first outlined in `outline`, then filled with `colour`,
    // turned by `rotation` (radians) about its top left. Returns how far the
    // pen moves right; 0 for a character the font cannot draw.
    virtual float glyph(char32_t character, svmath::vec2 position, float rotation, svmath::vec4 colour,
                        svmath::vec4 outline) = 0;
    // A plain outlined text (no codes), line feeds starting new lines.
    virtual void text(std::u32string_view text, svmath::vec2 position, svmath::vec4 colour,
                      svmath::vec4 outline) = 0;
    // Draws everything queued.
    virtual void flush() = 0;
    // The x beyond which nothing drawn can be seen (the right edge of the
    // screen); everywhere visible unless a sink knows better.
    virtual float visibleRight() { return std::numeric_limits<float>::infinity(); }
    // How far `glyph` would move the pen, drawing nothing: asked instead of
    // `glyph` for the characters past visibleRight().
    virtual float advance(char32_t) { return 0.0f; }
};

// The sink of the game: the engine's current font (GameFont, read afresh on
// every call). Draws nothing while no font exists.
class EngineFontSink final : public GlyphSink {
public:
    void setSize(std::int32_t pixels) override;
    float lineHeight() override;
    svmath::vec2 measure(std::u32string_view text) override;
    float glyph(char32_t character, svmath::vec2 position, float rotation, svmath::vec4 colour,
                svmath::vec4 outline) override;
    void text(std::u32string_view text, svmath::vec2 position, svmath::vec4 colour,
              svmath::vec4 outline) override;
    void flush() override;
    float visibleRight() override;
    float advance(char32_t character) override;
};

class DialogueRenderer {
public:
    // Frames to wait per character at speed 1.
    static constexpr std::int64_t DefaultTicksPerCharacter = 4;
    // Pixel size of all dialogue text.
    static constexpr std::int32_t TextSize = 20;
    // The most characters a line, a question, an option or a speaker's name
    // may hold. Every frame draws all that is revealed, and far more than a
    // screen's width can never be seen: a longer text would only stall the
    // game, so it is refused.
    static constexpr std::size_t MaxTextLength = 65536;
    // How far past the sink's visible right edge a glyph must start to be
    // left undrawn.
    static constexpr float CullMargin = 2.0f * TextSize;

    // The text effects read the time (seconds) and draw 32-bit random numbers;
    // the defaults are the engine clock and a generator of this module.
    using Clock = std::function<double()>;
    using Random = std::function<std::uint32_t()>;
    // Whether the character of a given name has every drawn character speak
    // along with it; none by default.
    using ForceTalkLookup = std::function<bool(const std::string& name)>;

    DialogueRenderer();

    // A new line spoken by `name` (empty: no name shown). An empty text is
    // done at once. Invalid UTF-8 throws ov::Utf8Exception, a text longer
    // than MaxTextLength characters bind::Exception; either leaves the
    // renderer as it was.
    void push(std::string_view name, std::string_view text);
    // A new question with its options, the first one highlighted. An empty
    // question is done at once, so its options show. Refuses what push
    // refuses, in the question and in each option.
    void pushQuestions(std::string_view question, const std::vector<std::string>& options);

    // Speeds of 0 or below (or not a number) become 1.
    void setSpeed(float speed);
    float getSpeed() const { return speed_; }
    const std::string& getSpeaker() const { return speaker_; }
    bool getSpeakerAlwaysSpeaks() const;

    bool isDone() const { return done_; }
    bool isQuestion() const { return !options_.empty(); }
    // Reveals all but the last character at once (the next step adds the
    // last one) and marks the line done. Never hides what is already shown.
    void skip();
    void selNext();
    void selPrev();
    // The highlighted option, counted from 1.
    std::int64_t selToLua() const { return selection_ + 1; }

    // One typewriter step; called once per frame.
    void update();

    // Draws a text with its codes through the sink, outlined in black, in
    // `colour` until a code changes it. Throws for a colour code whose digits
    // are not hexadecimal.
    void drawFormatted(GlyphSink& sink, svmath::vec2 position, std::u32string_view text, svmath::vec4 colour);
    void drawFormatted(svmath::vec2 position, std::u32string_view text, svmath::vec4 colour);
    // Draws the revealed text, a finished question's options and the speaker's
    // name, then flushes the sink.
    void draw(GlyphSink& sink, svmath::vec2 position);
    void draw(svmath::vec2 position);

    void setClock(Clock clock) { clock_ = std::move(clock); }
    void setRandom(Random random) { random_ = std::move(random); }
    void setForceTalkLookup(ForceTalkLookup lookup) { forceTalk_ = std::move(lookup); }

    const std::u32string& text() const { return text_; }
    const std::u32string& speakerText() const { return speakerText_; }
    const std::vector<std::u32string>& options() const { return options_; }
    std::int64_t cursor() const { return cursor_; }
    std::int64_t selection() const { return selection_; }
    std::int64_t timer() const { return timer_; }
    // The part of the text the typewriter has revealed.
    std::u32string_view revealed() const;

private:
    // Moves the cursor past the codes that end the revealed text, each with
    // the character after it; a pause code instead sets the timer back.
    void revealCodes(float wait);

    std::u32string text_;
    std::u32string speakerText_;
    std::vector<std::u32string> options_;
    std::string speaker_;
    bool done_ = false;
    std::int64_t cursor_ = 0;
    std::int64_t selection_ = 0;
    float speed_ = 1.0f;
    std::int64_t timer_ = 0;
    std::int64_t ticksPerCharacter_ = DefaultTicksPerCharacter;

    Clock clock_;
    Random random_;
    ForceTalkLookup forceTalk_;
    // Reused for "> option" and "  option", so drawing allocates nothing once
    // it has grown to the longest option.
    std::u32string optionScratch_;
};

}  // namespace ov::runtime
