#pragma once
// The sprite batch: textured, tinted, rotated quads in logical 2D units.
// Quads that share one texture are collected client-side and drawn with one
// draw call.

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "svmath/linalg.hpp"

namespace ov {

class Camera2D;
class Framebuffer;
class Shader;
class Texture;
struct AtlasIndex;

// Bit flags: Horizontal mirrors left and right, Vertical top and bottom.
enum class SpriteFlip : std::uint32_t {
    None = 0,
    Horizontal = 1,
    Vertical = 2,
    Both = 3,
};
constexpr SpriteFlip operator|(SpriteFlip a, SpriteFlip b) {
    return static_cast<SpriteFlip>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr bool hasFlag(SpriteFlip value, SpriteFlip flag) {
    return (static_cast<std::uint32_t>(value) & static_cast<std::uint32_t>(flag)) != 0;
}

// A source rectangle with a non-finite component means the whole source.
inline const svmath::vec4 wholeSource = svmath::vec4(std::numeric_limits<float>::quiet_NaN());

class SpriteBatch {
public:
    static constexpr std::size_t maxQuads = 10000;
    static constexpr std::size_t floatsPerVertex = 8;
    static constexpr std::size_t dataLength = maxQuads * 6 * floatsPerVertex;  // 480,000

    // Creates the vertex array and buffer, batchCamera and spriteBatchShader
    // (when they do not exist yet). Needs a current context.
    SpriteBatch();
    virtual ~SpriteBatch() = default;
    SpriteBatch(const SpriteBatch&) = delete;
    SpriteBatch& operator=(const SpriteBatch&) = delete;

    // area: x, y, width, height in logical units; uvs: the source rectangle
    // in texels; origin: the pivot, relative to the quad's top-left corner;
    // rotation in radians; color multiplies the texel.

    // An image of GameAtlas by name.
    virtual void draw(const std::string& name, svmath::vec4 area, svmath::vec4 uvs = wholeSource,
                      svmath::vec2 origin = svmath::vec2(0, 0), float rotation = 0,
                      SpriteFlip flip = SpriteFlip::None, svmath::vec4 color = svmath::vec4(1));
    // An image inside an atlas; uvs are relative to the image and clamped to it.
    virtual void draw(const AtlasIndex& index, svmath::vec4 area, svmath::vec4 uvs = wholeSource,
                      svmath::vec2 origin = svmath::vec2(0, 0), float rotation = 0,
                      SpriteFlip flip = SpriteFlip::None, svmath::vec4 color = svmath::vec4(1));
    // Queues one quad of the texture; a different texture flushes first.
    virtual void draw(const std::shared_ptr<Texture>& texture, svmath::vec4 area,
                      svmath::vec4 uvs = wholeSource, svmath::vec2 origin = svmath::vec2(0, 0),
                      float rotation = 0, SpriteFlip flip = SpriteFlip::None,
                      svmath::vec4 color = svmath::vec4(1));
    // Draws the framebuffer's colour texture at once (queued sprites first);
    // the whole source is shown mirrored vertically.
    virtual void draw(Framebuffer& framebuffer, svmath::vec4 area, svmath::vec4 uvs = wholeSource,
                      svmath::vec2 origin = svmath::vec2(0, 0), float rotation = 0,
                      SpriteFlip flip = SpriteFlip::None, svmath::vec4 color = svmath::vec4(1));

    // Draws the queued quads. Leaves blending off and depth testing on after
    // drawing; with nothing queued, depth testing off and blending on.
    void flush();

    std::size_t queuedFloats() const { return dataOffset_; }
    std::size_t queuedTriangles() const { return tris_; }
    const std::shared_ptr<Texture>& currentTexture() const { return currentTexture_; }
    const float* data() const { return data_.data(); }
    // Draw calls issued so far (diagnostics and tests).
    std::uint64_t drawCalls() const { return drawCalls_; }

private:
    void flushFramebuffer();
    void setDrawState();
    void upload();
    void drawQueued(std::uint32_t textureName);
    void reset();
    void appendQuad(const svmath::mat4& quad, float leftU, float rightU, float topV, float bottomV,
                    const svmath::vec4& color);

    std::vector<float> data_;
    std::size_t dataOffset_ = 0;
    std::size_t tris_ = 0;
    std::uint32_t vao_ = 0;
    std::uint32_t vbo_ = 0;
    std::int32_t vp_ = -1;
    std::shared_ptr<Texture> currentTexture_;
    Framebuffer* currentFbo_ = nullptr;
    std::uint64_t drawCalls_ = 0;
};

// The quad matrix of a sprite: scale the unit square to the area's size,
// move the origin point to (0, 0), rotate, move to (area.x, area.y).
svmath::mat4 spriteQuadMatrix(svmath::vec4 area, svmath::vec2 origin, float rotation);

// Draws `triangles` triangles from the bound vertex buffer in the layout the
// sprite batch and the fonts share: 8 floats a vertex (position 2, texel 2,
// colour 4) at attributes 0, 1 and 2, enabled for the draw only.
void ovDrawSpriteVertices(std::uint32_t triangles);

// The engine-wide batch, its camera and its program; created by initRender
// and kept until the process ends.
extern SpriteBatch* GameBatch;
extern Camera2D* batchCamera;
extern Shader* spriteBatchShader;

}  // namespace ov
