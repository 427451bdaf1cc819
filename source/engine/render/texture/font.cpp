/*
 * Turns Unicode text into textured triangles from FreeType glyphs. The draw calls look up each
 * character under the current pixel size, render and upload it into the font's own atlas on a
 * miss, and append six vertices to a queue in memory; nothing reaches the screen until flush,
 * which also runs when the queue is full. The fonts share one FreeType library, vertex array,
 * shader and camera, which initFontSystem creates, so it has to run before a Font is constructed.
 * Layout is in unscaled units, and the scale is applied when quads are built or sizes returned.
 */
#include "engine/render/texture/font.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bind/exception.hpp"
#include "bind/gl.hpp"
#include "engine/core/log.hpp"
#include "engine/core/strings.hpp"
#include "engine/math/camera.hpp"
#include "engine/render/batcher.hpp"
#include "engine/render/shader.hpp"

extern "C" {
extern const unsigned char ov_builtin_font[];
extern const unsigned char ov_builtin_font_end[];
}

namespace ov {

using svmath::vec2;
using svmath::vec4;
using svmath::vec4i;

// The map is allocated and not freed here, so no static destructor runs ~Font, with its FreeType
// and GL calls, after the context may be gone.
std::unordered_map<std::string, std::unique_ptr<Font>>& GameFonts =
    *new std::unordered_map<std::string, std::unique_ptr<Font>>();
// Points at a font owned by GameFonts, so replacing or erasing that entry leaves this pointer
// dangling.
Font* GameFont = nullptr;
std::string chosenFont;

namespace {

FT_Library lib = nullptr;
// Shared by the fonts, while each font has a vertex buffer of its own.
std::uint32_t vao = 0;
// Built once and kept until the process ends, like the other engine programs.
Shader* fontShader = nullptr;
std::int32_t vp = -1;
Camera2D* fontCamera = nullptr;

// Position, texel coordinates and colour: 2 + 2 + 4 floats. A glyph is six vertices, so it takes
// 48 floats of the queue.
constexpr std::size_t FloatsPerVertex = 8;
constexpr std::size_t VertexBufferBytes = Font::MaxQueuedFloats * sizeof(float);
constexpr FT_Error UnknownFileFormat = 2;

}  // namespace

std::span<const std::uint8_t> ovBuiltinFontData() {
    // The two symbols mark the first byte and one past the last, so their difference is the
    // length. The span only views the data.
    return {reinterpret_cast<const std::uint8_t*>(ov_builtin_font),
            static_cast<std::size_t>(ov_builtin_font_end - ov_builtin_font)};
}

// ---------------------------------------------------------------------------
// Construction

Font::Font(std::string name)
    : name_(std::move(name)), vertices_(std::make_unique<float[]>(MaxQueuedFloats)) {}

// The delegated constructor has finished by the time this body runs, so an exception thrown below
// still runs ~Font, which closes a face that was opened.
Font::Font(std::string name, std::span<const std::uint8_t> bytes, std::int32_t size, std::int32_t atlasSize)
    : Font(std::move(name)) {
    // FreeType does not copy the bytes given to FT_New_Memory_Face, so the font keeps its own copy
    // for as long as the face is open.
    data_.assign(bytes.begin(), bytes.end());
    ovLog().info("FontLoader", "Loading [%s] from memory with size %s", name_, data_.size());
    openFace(FT_New_Memory_Face(lib, data_.data(), static_cast<FT_Long>(data_.size()), 0, &face_),
             "Unknown file format");
    setSize(size);
    init(atlasSize);
}

Font::Font(std::string name, const std::filesystem::path& path, std::int32_t size, std::int32_t atlasSize)
    : Font(std::move(name)) {
    ovLog().info("FontLoader", "Loading [%s] from file [%s]...", name_, path.string());
    // Here FreeType reads the file itself, so data_ stays empty.
    openFace(FT_New_Face(lib, path.c_str(), 0, &face_), "Unknown file format for " + path.string());
    setSize(size);
    init(atlasSize);
}

void Font::openFace(FT_Error error, const std::string& unknownFormatMessage) {
    // The FreeType call has already run as this function's argument. Its error has to be checked
    // before face_ is used below.
    if (error == UnknownFileFormat) throw bind::Exception(unknownFormatMessage);
    if (error != 0) throw bind::Exception("Error " + std::to_string(error) + " while loading font file");
    hasVertical_ = FT_HAS_VERTICAL(face_);
    if (!hasVertical_)
        ovLog().warn("FontLoader",
                     "[%s] does not have vertical font metrics! Font metrics will be estimated, this may be "
                     "innacurate.",
                     name_);
}

void Font::init(std::int32_t atlasSize) {
    // With the Unicode map selected, FT_Get_Char_Index takes char32_t values as they are.
    FT_Select_Charmap(face_, FT_ENCODING_UNICODE);
    atlas_ = std::make_unique<Texture>(atlasSize, atlasSize, 1, 1);
    packer_ = std::make_unique<TexturePacker>(svmath::vec2i(atlasSize, atlasSize));
    atlas_->setFiltering(Filtering::Nearest);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    // Passing null reserves the full queue size once; flush then only overwrites the front of it.
    glBufferData(GL_ARRAY_BUFFER, VertexBufferBytes, nullptr, GL_DYNAMIC_DRAW);
}

Font::~Font() {
    // Members are destroyed after this body, so data_ still backs a face loaded from memory while
    // FreeType closes it.
    if (face_) FT_Done_Face(face_);
    if (vbo_) glDeleteBuffers(1, &vbo_);
}

// ---------------------------------------------------------------------------
// Sizes and glyphs

void Font::setSize(std::int32_t size) {
    if (size == size_) return;
    // Glyphs are cached under the size: one rendered at another size must
    // never be stored under this one.
    if (size <= 0 || FT_Set_Pixel_Sizes(face_, static_cast<FT_UInt>(size), 0) != 0)
        throw bind::Exception("Invalid font size " + std::to_string(size));
    // FreeType gives the height in 1/64 pixel, so 960 >> 6 is a line height of 15. Both fields
    // change only after FreeType accepts the size, so a rejected size leaves the old one in place.
    metrics_ = vec2(static_cast<float>(size), static_cast<float>(face_->size->metrics.height >> 6));
    size_ = size;
}

// The scale is not part of the glyph key: it stretches quads and measurements, and cached glyphs
// stay valid.
void Font::setScale(float scale) { scale_ = scale; }

vec2 Font::getMetrics() const { return metrics_; }

const Glyph* Font::cachedGlyph(char32_t character, std::int32_t size) const {
    const auto found = glyphs_.find(GlyphIndex{character, size});
    // The pointer stays valid when more glyphs are added, since an unordered_map keeps its
    // elements in place on a rehash.
    return found == glyphs_.end() ? nullptr : &found->second;
}

const Glyph* Font::findGlyph(char32_t character) {
    if (const Glyph* glyph = cachedGlyph(character, size_)) return glyph;
    // A failure is not cached, so the character is tried again on the next lookup.
    if (!genGlyphFor(character)) return nullptr;
    return cachedGlyph(character, size_);
}

bool Font::genGlyphFor(char32_t character) {
    // A character the font lacks has index 0: FreeType's missing-glyph shape.
    const FT_UInt index = FT_Get_Char_Index(face_, character);
    // A glyph that fails to load leaves the slot holding the previous one;
    // caching that would draw the wrong shape, so there is no glyph then.
    if (FT_Load_Glyph(face_, index, FT_LOAD_RENDER) != 0) return false;
    const FT_GlyphSlot slot = face_->glyph;
    if (!slot) return false;

    const FT_Bitmap& bitmap = slot->bitmap;
    const auto width = static_cast<std::int32_t>(bitmap.width);
    const auto rows = static_cast<std::int32_t>(bitmap.rows);
    vec4i area(0, 0, 0, 0);
    // An empty bitmap (a space) takes no atlas room and uploads nothing; so
    // does one in a format other than 8-bit or 1-bit coverage (a colour
    // bitmap font), which draws nothing but still advances.
    const bool coverage = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY || bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
    if (width > 0 && rows > 0 && coverage && bitmap.pitch > 0) {
        area = packer_->packTexture(svmath::vec2i(width, rows));
        // A full atlas gives the empty rectangle: the glyph still advances.
        if (area.w > 0) {
            bitmapScratch_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(rows));
            for (std::int32_t y = 0; y < rows; ++y) {
                // The pitch is the byte distance between rows and may include padding, so rows are
                // copied one by one into a buffer exactly width bytes wide.
                const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
                std::uint8_t* out = bitmapScratch_.data() + static_cast<std::size_t>(y) * width;
                if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
                    // One-bit rows hold eight pixels a byte, highest bit first: x = 10 reads byte
                    // 1 with the mask 0x20.
                    for (std::int32_t x = 0; x < width; ++x)
                        out[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
                } else {
                    std::memcpy(out, row, static_cast<std::size_t>(width));
                }
            }
            uploadGlyph(bitmapScratch_.data(), area);
        }
    }

    // Stored even when the area is empty, so a space, or a glyph that found no room, is not
    // rendered again at this size. Advances are in 1/64 pixel (640 >> 6 is 10), but the bearings
    // are already whole pixels.
    glyphs_[GlyphIndex{character, size_}] = Glyph{
        area,
        vec2(static_cast<float>(slot->advance.x >> 6), static_cast<float>(slot->advance.y >> 6)),
        vec2(static_cast<float>(slot->bitmap_left), static_cast<float>(slot->bitmap_top)),
        static_cast<float>(slot->metrics.vertAdvance >> 6),
    };
    return true;
}

void Font::uploadGlyph(const std::uint8_t* pixels, vec4i area) {
    // Level 0 only: the atlas samples with nearest filtering and never reads
    // the mipmaps, so regenerating them for every glyph would be wasted work.
    // The packer keeps every area inside the atlas.
    atlas_->bind(0);
    // The rows are tightly packed. Under the default alignment of 4, OpenGL would step 8 bytes for
    // each row of a 5 pixel wide glyph and skew it.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, area.x, area.y, area.z, area.w, GL_RED, GL_UNSIGNED_BYTE, pixels);
}

vec2 Font::advance(char32_t character) {
    if (character == U'\n') return vec2(0, 0);
    const Glyph* glyph = findGlyph(character);
    // This throws where measure and the draw calls just skip the character.
    if (!glyph)
        throw bind::Exception("Could not find glyph for character " +
                              ovToUTF8(std::u32string_view(&character, 1)));
    return glyph->advance * scale_;
}

// Takes the widest line and counts lines from one, so empty text is still one line high. For
// "ab\nc" with advances of 6, line height 15 and scale 2, the result is (24, 60).
vec2 Font::measure(std::u32string_view text) {
    float width = 0, lineWidth = 0;
    std::size_t lines = 1;
    for (char32_t c : text) {
        if (c == U'\n') {
            ++lines;
            lineWidth = 0;
            continue;
        }
        if (const Glyph* glyph = findGlyph(c)) lineWidth += glyph->advance.x;
        width = std::max(width, lineWidth);
    }
    return vec2(width, static_cast<float>(lines) * metrics_.y) * scale_;
}

// ---------------------------------------------------------------------------
// Queueing and drawing

void Font::draw(char32_t character, vec2 position, vec2 origin, float rotation, vec4 color) {
    const Glyph* glyph = findGlyph(character);
    if (!glyph) return;
    // The equality test relies on MaxQueuedFloats being a multiple of the 48 floats a glyph adds;
    // otherwise the queue would step past its end.
    if (dataOffset_ == MaxQueuedFloats) flush();

    const vec4 area(glyph->area);
    // The position is the top of the line: the baseline lies one line height
    // below it and the glyph's top bearing.y above the baseline.
    const vec2 pos((position.x + glyph->bearing.x) * scale_,
                   (position.y - glyph->bearing.y + metrics_.y) * scale_);
    // The scale multiplies the position too, so callers pass unscaled coordinates. With y 100,
    // bearing 8, line height 15 and scale 1, the quad starts at 107 and the baseline is at 115.
    const svmath::mat4 quad =
        spriteQuadMatrix(vec4(pos.x, pos.y, area.z * scale_, area.w * scale_), origin, rotation);

    // A quarter-texel inset keeps nearest sampling inside the glyph's cell.
    const float left = area.x + 0.25f, top = area.y + 0.25f;
    // A cell at x 10 that is 8 wide is sampled from 10.25 to 17.75. For an empty area right falls
    // below left, which is harmless because the quad has no size.
    const float right = area.x + area.z - 0.25f, bottom = area.y + area.w - 0.25f;
    struct Corner {
        float x, y, u, v;
    };
    // Two triangles over the unit square, both wound the same way. Swapping two corners would turn
    // one around, and face culling could then drop it.
    const Corner corners[6] = {{0, 1, left, bottom}, {1, 0, right, top},    {0, 0, left, top},
                               {0, 1, left, bottom}, {1, 1, right, bottom}, {1, 0, right, top}};
    float* out = vertices_.get() + dataOffset_;
    for (const Corner& c : corners) {
        const vec4 p = quad * vec4(c.x, c.y, 0, 1);
        *out++ = p.x;
        *out++ = p.y;
        *out++ = c.u;
        *out++ = c.v;
        *out++ = color.x;
        *out++ = color.y;
        *out++ = color.z;
        *out++ = color.w;
    }
    dataOffset_ += 6 * FloatsPerVertex;
    tris_ += 2;
}

void Font::drawOutline(char32_t character, vec2 position, vec2 origin, float rotation, vec4 color) {
    // Four copies, one unit to each side, which the caller covers by drawing the fill afterwards.
    // The offsets are added before scaling, so scale 2 gives an outline two units wide.
    static constexpr float offsets[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (const auto& o : offsets) draw(character, position + vec2(o[0], o[1]), origin, rotation, color);
}

template <bool Outline>
void Font::drawText(std::u32string_view text, vec2 position, vec4 color, vec4 outlineColor) {
    // The cursor moves in unscaled units because draw applies the scale. Scaling here as well
    // would apply it twice.
    vec2 cursor = position;
    for (char32_t c : text) {
        if (c == U'\n') {
            cursor.x = position.x;
            cursor.y += metrics_.y;
            continue;
        }
        const Glyph* glyph = findGlyph(c);
        // A character without a glyph neither draws nor moves the cursor.
        if (!glyph) continue;
        if constexpr (Outline) drawOutline(c, cursor, vec2(0, 0), 0, outlineColor);
        draw(c, cursor, vec2(0, 0), 0, color);
        cursor.x += glyph->advance.x;
    }
}

void Font::draw(std::u32string_view text, vec2 position, vec4 color) {
    // The outline colour is not used when Outline is false, so the text colour just fills the
    // parameter.
    drawText<false>(text, position, color, color);
}

void Font::draw(std::u32string_view text, vec2 position, vec4 color, vec4 outlineColor) {
    drawText<true>(text, position, color, outlineColor);
}

void Font::drawVertical(std::u32string_view text, vec2 position, vec4 color, vec4 outlineColor) {
    // Columns run from right to left, with position as the top right corner: at x 100 and size 10
    // the first column starts at 90 and the next at 80.
    vec2 cursor(position.x - metrics_.x, position.y);
    // A face without vertical metrics gets an estimate of its column step.
    const auto estimatedStep = static_cast<float>(std::round(static_cast<double>(metrics_.y) * 1.05));
    for (char32_t c : text) {
        if (c == U'\n') {
            cursor.x -= metrics_.x;
            cursor.y = position.y;
            continue;
        }
        const Glyph* glyph = findGlyph(c);
        if (!glyph) continue;
        const float step = hasVertical_ ? glyph->verticalAdvance : estimatedStep;
        drawOutline(c, cursor, vec2(0, 0), 0, outlineColor);
        draw(c, cursor, vec2(0, 0), 0, color);
        cursor.y += step;
    }
}

void Font::flush() {
    // The quads all lie at the same depth, so under GL_LESS an outline drawn first would block the
    // fill on top of it.
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    // Only the filled front of the queue is sent. An empty queue uploads nothing and asks for zero
    // triangles.
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(dataOffset_ * sizeof(float)),
                    vertices_.get());

    // The sampler uniform is not set here, so it keeps its GLSL default of unit 0, and the atlas
    // has to be bound there.
    atlas_->bind(0);
    fontShader->use();
    fontShader->setUniform(vp, fontCamera->matrix());

    static_assert(FloatsPerVertex == 8, "the font shares the sprite batch's vertex layout");
    ovDrawSpriteVertices(static_cast<std::uint32_t>(tris_));

    // Both counters are reset together, since one sets where vertices are written and the other
    // how many are drawn.
    tris_ = 0;
    dataOffset_ = 0;
    // Blending is left off and the blend factors stay changed, so code that blends after a flush
    // has to set up both itself.
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
}

// ---------------------------------------------------------------------------
// The font system

void initFontSystem() {
    if (const FT_Error error = FT_Init_FreeType(&lib); error != 0)
        ovLog().fatal("Font System", "FreeType returned error %s", error);
    // The library and this vertex array have to exist before the first Font below, whose
    // constructor uses both.
    glGenVertexArrays(1, &vao);
    fontCamera = new Camera2D();
    fontShader = new Shader(texturedVertexSource, fontFragmentSource);
    vp = fontShader->getUniformLocation("vp");
    // The map key is what ovSwitchFont looks up; the longer name is the one the font's log entries
    // show.
    GameFonts["Murecho"] = std::make_unique<Font>("Murecho Medium", ovBuiltinFontData(), 10, 4096);
    ovSwitchFont("Murecho");
}

void ovSwitchFont(const std::string& name) {
    const auto found = GameFonts.find(name);
    // An unknown name keeps the current font and chosenFont as they were.
    if (found == GameFonts.end()) return;
    GameFont = found->second.get();
    chosenFont = name;
}

std::int32_t ovGetDefaultFontSizeFor(std::string_view name) {
    if (name == "PixelMPlus10") return 10;
    if (name == "KosugiMaru") return 24;
    return 16;
}

std::int32_t ovGetDefaultFontSize() {
    // Compares the exact key last accepted by ovSwitchFont, case included. After initFontSystem
    // that key is "Murecho", which gives 16.
    if (chosenFont == "pixelmplus") return 10;
    if (chosenFont == "kosugimaru") return 24;
    return 16;
}

}  // namespace ov
