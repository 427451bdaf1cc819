#pragma once
// Text rendering with FreeType. A Font owns one face, rasterises glyphs on
// demand into one single-channel atlas texture (placed by a texture packer),
// caches them per character and pixel size, and batches glyph quads in a
// vertex buffer of its own. The font system registers the built-in font under
// "Murecho" and makes it the current font, GameFont.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bind/freetype.hpp"
#include "engine/render/texture/packer.hpp"
#include "engine/render/texture/texture.hpp"
#include "svmath/linalg.hpp"

namespace ov {

// The glyph cache key.
struct GlyphIndex {
    char32_t character;
    std::int32_t size;
    bool operator==(const GlyphIndex&) const = default;
};

struct GlyphIndexHash {
    std::size_t operator()(const GlyphIndex& g) const noexcept {
        return std::hash<std::uint64_t>{}((std::uint64_t(std::uint32_t(g.size)) << 32) | g.character);
    }
};

struct Glyph {
    svmath::vec4i area;     // the bitmap's rectangle in the atlas; empty when it has no pixels or no room
    svmath::vec2 advance;   // FreeType's advance in whole pixels (rounded down)
    svmath::vec2 bearing;   // the bitmap's left and top offsets
    float verticalAdvance;  // the advance down a vertical column, whole pixels
};

class Font {
public:
    // Floats of queued vertices: 10,000 glyph quads of six 8-float vertices.
    static constexpr std::size_t MaxQueuedFloats = 480'000;

    // A font from a file in memory; the bytes are copied and kept for the face.
    Font(std::string name, std::span<const std::uint8_t> bytes, std::int32_t size, std::int32_t atlasSize);
    // A font from a file on disk.
    Font(std::string name, const std::filesystem::path& path, std::int32_t size, std::int32_t atlasSize);
    // Releases the face, the vertex buffer and the atlas texture (needs the
    // GL context).
    virtual ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // (pixel size, line height), unscaled.
    virtual svmath::vec2 getMetrics() const;
    // The scaled advance of a character, (0, 0) for a line feed. Throws
    // "Could not find glyph for character %s" when no glyph can be made.
    virtual svmath::vec2 advance(char32_t character);
    // (width of the widest line, lines × line height), scaled.
    virtual svmath::vec2 measure(std::u32string_view text);
    // The glyph four times, one pixel left, right, up and down.
    virtual void drawOutline(char32_t character, svmath::vec2 position, svmath::vec2 origin, float rotation,
                             svmath::vec4 color);
    // Queues one glyph quad. The position is the top of the line.
    virtual void draw(char32_t character, svmath::vec2 position, svmath::vec2 origin, float rotation,
                      svmath::vec4 color);
    // Draws every queued glyph in one call.
    virtual void flush();

    void setSize(std::int32_t size);
    void setScale(float scale);

    // Lines of text from `position` (top left); a line feed starts a new line.
    void draw(std::u32string_view text, svmath::vec2 position, svmath::vec4 color);
    // The same with every glyph outlined first in `outlineColor`.
    void draw(std::u32string_view text, svmath::vec2 position, svmath::vec4 color, svmath::vec4 outlineColor);
    // Outlined columns running top to bottom, right to left; the first
    // column ends at position.x.
    void drawVertical(std::u32string_view text, svmath::vec2 position, svmath::vec4 color,
                      svmath::vec4 outlineColor);

    // Rasterises the character at the current size into the atlas and caches
    // it. False when FreeType gives no glyph.
    bool genGlyphFor(char32_t character);

    const std::string& name() const { return name_; }
    std::int32_t size() const { return size_; }
    float scale() const { return scale_; }
    bool hasVertical() const { return hasVertical_; }
    const Texture& atlas() const { return *atlas_; }
    // The cached glyph of a character at a size, or null.
    const Glyph* cachedGlyph(char32_t character, std::int32_t size) const;
    std::size_t cachedGlyphCount() const { return glyphs_.size(); }
    // Glyph quads waiting for the next flush.
    std::size_t queuedQuads() const { return tris_ / 2; }

private:
    explicit Font(std::string name);
    void openFace(FT_Error error, const std::string& unknownFormatMessage);
    void init(std::int32_t atlasSize);
    void uploadGlyph(const std::uint8_t* pixels, svmath::vec4i area);
    // The cached glyph, generated on a miss; null when none can be made.
    const Glyph* findGlyph(char32_t character);
    template <bool Outline>
    void drawText(std::u32string_view text, svmath::vec2 position, svmath::vec4 color,
                  svmath::vec4 outlineColor);

    svmath::vec2 metrics_;
    std::vector<std::uint8_t> data_;
    FT_Face face_ = nullptr;
    std::unique_ptr<TexturePacker> packer_;
    std::unique_ptr<Texture> atlas_;
    std::unordered_map<GlyphIndex, Glyph, GlyphIndexHash> glyphs_;
    std::int32_t size_ = 0;
    float scale_ = 1.0f;
    bool hasVertical_ = false;
    std::string name_;
    std::unique_ptr<float[]> vertices_;
    std::size_t dataOffset_ = 0;
    std::size_t tris_ = 0;
    std::uint32_t vbo_ = 0;
    std::vector<std::uint8_t> bitmapScratch_;
};

// The registered fonts by name. Kept until the process ends (never destroyed
// by a static destructor, after the GL context is gone).
extern std::unordered_map<std::string, std::unique_ptr<Font>>& GameFonts;
// The current font (owned by GameFonts).
extern Font* GameFont;
// The registration name of the current font.
extern std::string chosenFont;

// The built-in font file, embedded in the program at build time.
std::span<const std::uint8_t> ovBuiltinFontData();

// Starts FreeType, builds the font program and registers the built-in font
// as "Murecho". FreeType must be loaded and a GL context current.
void initFontSystem();
// Makes a registered font current; an unknown name changes nothing.
void ovSwitchFont(const std::string& name);
// "PixelMPlus10" 10, "KosugiMaru" 24, any other name 16 (case-sensitive).
std::int32_t ovGetDefaultFontSizeFor(std::string_view name);
// The same rule for the current font, against "pixelmplus" and "kosugimaru".
std::int32_t ovGetDefaultFontSize();

}  // namespace ov
