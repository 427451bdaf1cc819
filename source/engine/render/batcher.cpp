/*
 * Turns sprites into textured triangles in a client-side float array and hands them to GL in
 * batches. A draw by name resolves to an atlas index, that to a texture with an absolute texel
 * rectangle, and the texture overload queues the quad. The queue goes out when the texture
 * changes, when the array is full, before a framebuffer is drawn, or on flush, so the caller must
 * flush after its last sprite. The queue state (array, offset, triangle count, current texture) is
 * cleared together after every batch. The camera and shader program are globals shared by all
 * batches.
 */
#include "engine/render/batcher.hpp"

#include <algorithm>
#include <cmath>

#include "bind/gl.hpp"
#include "engine/math/camera.hpp"
#include "engine/render/fbo.hpp"
#include "engine/render/shader.hpp"
#include "engine/render/texture/atlas.hpp"
#include "engine/render/texture/texture.hpp"

namespace ov {

SpriteBatch* GameBatch = nullptr;
Camera2D* batchCamera = nullptr;
Shader* spriteBatchShader = nullptr;

using svmath::mat4;
using svmath::vec2;
using svmath::vec4;

namespace {

// A low edge moves inwards by 0.05 texel and a high edge by 0.1 texel; the
// inset is added in double and rounded to float.
float inset(float edge, double amount) { return static_cast<float>(static_cast<double>(edge) + amount); }

// The upper bound is applied last, so a negative m would win over the zero; the callers pass
// limits that stay at zero or above for an image of non-negative size.
float clampTo(float v, float m) { return std::min(m, std::max(0.0f, v)); }

}  // namespace

// The pivot, not the top-left corner, lands on (area.x, area.y). With area (100, 50, 20, 10),
// origin (10, 5) and no rotation, the translation becomes (90, 45), so the quad spans 90..110 by
// 45..55 and its pivot sits at (100, 50).
mat4 spriteQuadMatrix(vec4 area, vec2 origin, float rotation) {
    // translation(-o) * translation(a) * translation(o) * zRotation(r) *
    // translation(-o) * scaling(w, h, 1), written out: the same sums in the
    // same order as the full row-major products, without the terms that are
    // zero for finite inputs.
    float c = 1, s = 0;
    if (rotation != 0) {
        const mat4 r = mat4::zRotation(rotation);
        c = r[0][0];
        s = r[1][0];
    }
    // Algebraically this is just area.x, but the float rounding can differ, so shortening it may
    // shift sprites by a tiny amount.
    const float tx = origin.x + (area.x + -origin.x);
    const float ty = origin.y + (area.y + -origin.y);
    mat4 m = mat4::identity();
    m[0][0] = c * area.z;
    m[0][1] = 0 + -s * area.w;
    m[1][0] = s * area.z;
    m[1][1] = 0 + c * area.w;
    m[0][3] = ((0 + c * -origin.x) + -s * -origin.y) + tx;
    m[1][3] = ((0 + s * -origin.x) + c * -origin.y) + ty;
    return m;
}

// The array and the GL buffer get their full size here (480,000 floats, 1,920,000 bytes) and are
// not resized later; appendQuad writes by offset and drawQueued only replaces the used front part.
SpriteBatch::SpriteBatch() : data_(dataLength, 0.0f) {
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenBuffers(1, &vbo_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(dataLength * sizeof(float)), data_.data(),
                 GL_DYNAMIC_DRAW);
    if (!batchCamera) batchCamera = new Camera2D();
    if (!spriteBatchShader) spriteBatchShader = new Shader(texturedVertexSource, spriteFragmentSource);
    vp_ = spriteBatchShader->getUniformLocation("vp");
}

void SpriteBatch::draw(const std::string& name, vec4 area, vec4 uvs, vec2 origin, float rotation,
                       SpriteFlip flip, vec4 color) {
    draw(GameAtlas->opIndex(name), area, uvs, origin, rotation, flip, color);
}

// The uvs are relative to the image and come out relative to the atlas. For an image at (64, 32,
// 16, 16), uvs (4, 0, 20, 16) give x = 4 and a width cut to 16 - 4 = 12, hence (68, 32, 12, 16). A
// negative width or height becomes 0, so mirroring has to go through flip.
void SpriteBatch::draw(const AtlasIndex& index, vec4 area, vec4 uvs, vec2 origin, float rotation,
                       SpriteFlip flip, vec4 color) {
    const vec4& a = index.area;
    if (uvs.isFinite()) {
        // The source rectangle stays inside the image: past its right or
        // bottom edge lie the pixels of the atlas's other images.
        const float x = clampTo(uvs.x, a.z), y = clampTo(uvs.y, a.w);
        uvs = vec4(a.x + x, a.y + y, clampTo(uvs.z, a.z - x), clampTo(uvs.w, a.w - y));
    } else {
        // Replaced here because the texture overload would take a non-finite rectangle to mean the
        // whole atlas texture.
        uvs = a;
    }
    draw(index.texture(), area, uvs, origin, rotation, flip, color);
}

void SpriteBatch::draw(const std::shared_ptr<Texture>& texture, vec4 area, vec4 uvs, vec2 origin,
                       float rotation, SpriteFlip flip, vec4 color) {
    // Testing for equality is enough: each quad adds exactly 48 floats and the length is a
    // multiple of 48, so the offset cannot step over the end.
    if (dataOffset_ == dataLength) flush();
    // Must come before currentTexture_ is replaced, since flush draws the queued quads with the
    // old texture. The stored shared pointer keeps the texture alive until its quads are drawn.
    if (texture != currentTexture_) flush();
    currentTexture_ = texture;

    const mat4 quad = spriteQuadMatrix(area, origin, rotation);
    if (!uvs.isFinite())
        uvs = vec4(0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height()));

    const bool h = hasFlag(flip, SpriteFlip::Horizontal);
    const bool v = hasFlag(flip, SpriteFlip::Vertical);
    const float right = uvs.x + uvs.z;
    const float bottom = uvs.y + uvs.w;
    // Flipping swaps the texel coordinates, not the corners. For uvs.x = 16 and a width of 16, the
    // left and right edges read 16.05 and 31.9, or 31.9 and 16.05 when mirrored. The inset keeps
    // samples off the border with neighbouring pixels.
    const float leftU = h ? inset(right, -0.1) : inset(uvs.x, 0.05);
    const float rightU = h ? inset(uvs.x, 0.05) : inset(right, -0.1);
    const float topV = v ? inset(bottom, -0.1) : inset(uvs.y, 0.05);
    const float bottomV = v ? inset(uvs.y, 0.05) : inset(bottom, -0.1);
    appendQuad(quad, leftU, rightU, topV, bottomV, color);
}

void SpriteBatch::draw(Framebuffer& framebuffer, vec4 area, vec4 uvs, vec2 origin, float rotation,
                       SpriteFlip flip, vec4 color) {
    if (dataOffset_ == dataLength) flush();
    // A current texture means quads are queued. They are drawn first to keep the order of the
    // calls, which also leaves the array empty for this single quad.
    if (currentTexture_) flush();
    currentFbo_ = &framebuffer;

    const mat4 quad = spriteQuadMatrix(area, origin, rotation);
    if (!uvs.isFinite()) {
        // Mirrored vertically so that the bottom-up framebuffer shows upright;
        // the bottom edge lies at texel 1.
        const float rh = static_cast<float>(framebuffer.realHeight());
        // The height is negative: for a real height of 720 the top edge reads texel 720 and the
        // bottom 720 + (1 - 720) = 1.
        uvs = vec4(0, rh, static_cast<float>(framebuffer.realWidth()), 1 - rh);
    }
    const bool h = hasFlag(flip, SpriteFlip::Horizontal);
    const bool v = hasFlag(flip, SpriteFlip::Vertical);
    const float right = uvs.x + uvs.z;
    const float bottom = uvs.y + uvs.w;
    appendQuad(quad, h ? right : uvs.x, h ? uvs.x : right, v ? bottom : uvs.y, v ? uvs.y : bottom,
               color);
    flushFramebuffer();
}

// Writes two triangles, 48 floats, at the current offset; the caller must have made room. Both
// triangles wind the same way, so face culling treats them alike, and a flip does not change the
// winding because it only alters u and v.
void SpriteBatch::appendQuad(const mat4& quad, float leftU, float rightU, float topV, float bottomV,
                             const vec4& color) {
    struct Corner {
        float x, y, u, v;
    };
    const Corner corners[6] = {
        {0, 1, leftU, bottomV}, {1, 0, rightU, topV}, {0, 0, leftU, topV},
        {0, 1, leftU, bottomV}, {1, 1, rightU, bottomV}, {1, 0, rightU, topV},
    };
    float* out = data_.data() + dataOffset_;
    for (const Corner& c : corners) {
        const vec4 p = quad * vec4(c.x, c.y, 0.0f, 1.0f);
        out[0] = p.x;
        out[1] = p.y;
        out[2] = c.u;
        out[3] = c.v;
        out[4] = color.x;
        out[5] = color.y;
        out[6] = color.z;
        out[7] = color.w;
        out += floatsPerVertex;
    }
    dataOffset_ += 6 * floatsPerVertex;
    tris_ += 2;
}

void SpriteBatch::setDrawState() {
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glEnablei(GL_BLEND, 0);
    // The source colour is added unscaled, which suits colours already multiplied by their alpha.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

// Binds everything anew because other renderers change the same GL bindings between batches. The
// camera matrix is read here, not when a sprite is queued, so moving the camera before a flush
// also moves the sprites still waiting.
void SpriteBatch::drawQueued(std::uint32_t textureName) {
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(dataOffset_ * sizeof(float)),
                    data_.data());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, textureName);
    spriteBatchShader->use();
    spriteBatchShader->setUniform(vp_, batchCamera->matrix());

    ovDrawSpriteVertices(static_cast<std::uint32_t>(tris_));
    ++drawCalls_;
}

// The attribute pointers capture the array buffer bound at this moment, so the caller binds its
// vertex array and buffer first. The offsets are in bytes: 8 follows two position floats, 16
// follows two texel floats, and a vertex takes 32.
void ovDrawSpriteVertices(std::uint32_t triangles) {
    constexpr GLsizei stride = static_cast<GLsizei>(SpriteBatch::floatsPerVertex * sizeof(float));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(0));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(8));
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(16));
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(triangles * 3));
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
    glDisableVertexAttribArray(2);
}

// Runs after the draw, which still needs the offset and the triangle count. Dropping the texture
// reference also makes the next texture draw start a new batch.
void SpriteBatch::reset() {
    currentTexture_.reset();
    currentFbo_ = nullptr;
    dataOffset_ = 0;
    tris_ = 0;
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
}

void SpriteBatch::flush() {
    setDrawState();
    if (!currentTexture_) return;
    drawQueued(currentTexture_->id());
    reset();
}

// Expects currentFbo_ to be set; the framebuffer overload sets it just before, and reset clears it
// again, so the raw pointer is not kept beyond that call.
void SpriteBatch::flushFramebuffer() {
    setDrawState();
    drawQueued(currentFbo_->getTexId());
    reset();
}

}  // namespace ov
