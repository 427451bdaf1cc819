#include "suvela2d/core/render.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include "bind/exception.hpp"
#include "bind/gl.hpp"
#include "suvela2d/core/blend.hpp"
#include "suvela2d/core/dbg.hpp"
#include "suvela2d/core/module_state.hpp"
#include "suvela2d/core/nodes/composite.hpp"
#include "suvela2d/core/nodes/drawable.hpp"
#include "suvela2d/core/nodes/mask.hpp"
#include "suvela2d/core/nodes/meshgroup.hpp"
#include "suvela2d/core/nodes/part.hpp"
#include "suvela2d/core/nodes/registry.hpp"
#include "suvela2d/core/param/parameter.hpp"
#include "suvela2d/core/puppet/puppet.hpp"

namespace sv {

namespace {

// One framebuffer with its three colour layers and its depth-stencil layer.
struct LayeredTarget {
    // GL names, where 0 means not created yet. initRenderer fills them once, and a resize keeps
    // the same names.
    GLuint framebuffer = 0;
    GLuint albedo = 0, emissive = 0, bump = 0, stencil = 0;
};

struct SceneState {
    SceneState() : basicSceneShader(Shader(sceneVertexSource, sceneCopyFragmentSource)) {}

    std::int32_t width = 0, height = 0;
    GLuint sceneVAO = 0, sceneVBO = 0;
    LayeredTarget main;       // fBuffer and its layers
    LayeredTarget composite;  // cfBuffer and its layers
    Camera camera;
    svmath::vec4 clearColor{0.0f, 0.0f, 0.0f, 0.0f};
    svmath::vec3 ambientLight{1.0f, 1.0f, 1.0f};
    PostProcessingShader basicSceneShader;
    std::vector<PostProcessingShader> postProcessingStack;
    bool isCompositing = false;
    // What the last scene pass cleared (disjoint rectangles); partial when
    // that is not the whole target (the layers hold old pixels elsewhere).
    std::vector<SceneRect> regions;
    bool partial = false;
};

// Made by initRenderer and never destroyed (see the header).
SceneState* scene = nullptr;

// Functions that need the renderer fetch the state here, so a call before initRenderer ends in an
// exception instead of a null dereference.
SceneState& state() { return detail::initialised(scene); }

// Leaves the target's framebuffer bound for both drawing and reading. allocateLayers relies on
// that for its status check, and the callers put framebuffer 0 back when they are done.
void attachLayers(const LayeredTarget& t) {
    glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.albedo, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, t.emissive, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT2, GL_TEXTURE_2D, t.bump, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, t.stencil, 0);
}

// The null data pointer reserves storage with undefined contents and drops whatever the texture
// held. GL's default minifying filter expects mipmaps, so setting a linear filter is what lets a
// texture with a single level be sampled.
void allocateColorLayer(GLuint texture, std::int32_t w, std::int32_t h, GLenum type) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, type, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

void allocateLayers(const LayeredTarget& t, std::int32_t w, std::int32_t h) {
    allocateColorLayer(t.albedo, w, h, GL_UNSIGNED_BYTE);
    allocateColorLayer(t.emissive, w, h, GL_FLOAT);
    allocateColorLayer(t.bump, w, h, GL_UNSIGNED_BYTE);
    glBindTexture(GL_TEXTURE_2D, t.stencil);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, w, h, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, nullptr);
    attachLayers(t);
#ifndef NDEBUG
    // Tests the framebuffer that attachLayers has just left bound.
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        std::fprintf(stderr, "[Suvela2D] error: scene framebuffer %u incomplete at %dx%d (status 0x%X)\n",
                     t.framebuffer, w, h, status);
#endif
}

void drawBuffers(GLsizei count, const GLenum* buffers) { glDrawBuffers(count, buffers); }

SceneRect wholeOf(const SceneState& s) { return SceneRect(0, 0, s.width, s.height); }

// The part of `r` inside the target; width and height 0 when none is.
SceneRect clipToTarget(const SceneState& s, SceneRect r) {
    const std::int64_t x0 = std::clamp<std::int64_t>(r.x, 0, s.width);
    const std::int64_t y0 = std::clamp<std::int64_t>(r.y, 0, s.height);
    const std::int64_t x1 = std::clamp<std::int64_t>(std::int64_t(r.x) + std::max(r.z, 0), x0, s.width);
    const std::int64_t y1 = std::clamp<std::int64_t>(std::int64_t(r.y) + std::max(r.w, 0), y0, s.height);
    return SceneRect(std::int32_t(x0), std::int32_t(y0), std::int32_t(x1 - x0), std::int32_t(y1 - y0));
}

// Clears the layers of the bound target as a scene pass begins: albedo to
// the clear colour, emissive and bump to (0, 0, 0, 1).
void clearLayers(const SceneState& s) {
    drawBuffers(1, detail::kLayerBuffers);
    glClearColor(s.clearColor.x, s.clearColor.y, s.clearColor.z, s.clearColor.w);
    glClear(GL_COLOR_BUFFER_BIT);
    drawBuffers(2, detail::kLayerBuffers + 1);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
}

bool overlap(const SceneRect& a, const SceneRect& b) {
    return a.x < b.x + b.z && b.x < a.x + a.z && a.y < b.y + b.w && b.y < a.y + a.w;
}

SceneRect boxOf(const SceneRect& a, const SceneRect& b) {
    const std::int32_t x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const std::int32_t x1 = std::max(a.x + a.z, b.x + b.z), y1 = std::max(a.y + a.w, b.y + b.w);
    return SceneRect(x0, y0, x1 - x0, y1 - y0);
}

bool inside(const SceneRect& r, std::int32_t x, std::int32_t y) {
    return x >= r.x && x < r.x + r.z && y >= r.y && y < r.y + r.w;
}

// The rectangles clipped to the target, empty ones dropped and overlapping
// ones replaced by their box until none overlap: each pixel is then put on
// screen once.
std::vector<SceneRect> disjoint(const SceneState& s, std::span<const SceneRect> rects) {
    std::vector<SceneRect> out;
    for (const SceneRect& r : rects)
        if (const SceneRect c = clipToTarget(s, r); c.z > 0 && c.w > 0) out.push_back(c);
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < out.size() && !merged; ++i)
            for (std::size_t j = i + 1; j < out.size() && !merged; ++j)
                if (overlap(out[i], out[j])) {
                    out[i] = boxOf(out[i], out[j]);
                    out.erase(out.begin() + static_cast<std::ptrdiff_t>(j));
                    merged = true;
                }
    }
    return out;
}

// Clears the three layers of the main target outside the rectangles of the
// last pass, as the full pass would have left them, and forgets them. The
// target is cut along every edge of the rectangles into a grid; the cells
// outside all of them are cleared, a row's neighbouring cells at once. The
// draw framebuffer bound before stays bound.
void clearOutsideRegion(SceneState& s) {
    if (!s.partial) return;
    GLint bound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.main.framebuffer);
    std::vector<std::int32_t> xs{0, s.width}, ys{0, s.height};
    for (const SceneRect& r : s.regions) {
        xs.insert(xs.end(), {r.x, r.x + r.z});
        ys.insert(ys.end(), {r.y, r.y + r.w});
    }
    for (auto* edges : {&xs, &ys}) {
        std::sort(edges->begin(), edges->end());
        edges->erase(std::unique(edges->begin(), edges->end()), edges->end());
    }
    glEnable(GL_SCISSOR_TEST);
    for (std::size_t row = 0; row + 1 < ys.size(); ++row) {
        const std::int32_t y = ys[row], h = ys[row + 1] - y;
        for (std::size_t col = 0; col + 1 < xs.size();) {
            const auto covered = [&](std::size_t c) {
                return std::any_of(s.regions.begin(), s.regions.end(),
                                   [&](const SceneRect& r) { return inside(r, xs[c], y); });
            };
            if (covered(col)) {
                ++col;
                continue;
            }
            std::size_t end = col + 1;
            while (end + 1 < xs.size() && !covered(end)) ++end;
            glScissor(xs[col], y, xs[end] - xs[col], h);
            clearLayers(s);
            col = end;
        }
    }
    glDisable(GL_SCISSOR_TEST);
    drawBuffers(3, detail::kLayerBuffers);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(bound));
    s.partial = false;
    s.regions.assign(1, wholeOf(s));
}

// Pixels a vertex may land away from where the CPU's arithmetic puts it
// (the GPU rounds differently), with a ring of cleared pixels around what
// is drawn so that a filtered read at the edge meets transparent texels.
constexpr std::int32_t kCoverageMargin = 3;

// The box of window positions (GL's x, y from the bottom left) of every
// vertex of the parts below `node`; false when the whole target must be
// taken instead.
bool extendCoverage(Node& node, const svmath::vec2 size, float box[4]) {
    if (auto* part = dynamic_cast<Part*>(&node)) {
        const MeshData& mesh = part->data;
        const std::size_t count = std::min(mesh.vertices.size(), part->deformation.size());
        if (count != 0) {
            const svmath::mat4 mvp = part->mvpOf(part->modelMatrix());
            for (std::size_t i = 0; i < count; ++i) {
                // As the part's vertex program places it.
                const svmath::vec2 v = mesh.vertices[i];
                const svmath::vec2 d = part->deformation[i];
                const svmath::vec4 p = mvp * svmath::vec4(v.x - mesh.origin.x + d.x, v.y - mesh.origin.y + d.y, 0, 1);
                if (!(p.w > 0) || !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.w)) return false;
                const float x = (p.x / p.w * 0.5f + 0.5f) * size.x;
                const float y = (p.y / p.w * 0.5f + 0.5f) * size.y;
                if (!std::isfinite(x) || !std::isfinite(y)) return false;
                box[0] = std::min(box[0], x);
                box[1] = std::min(box[1], y);
                box[2] = std::max(box[2], x);
                box[3] = std::max(box[3], y);
            }
        }
    } else if (auto* composite = dynamic_cast<Composite*>(&node)) {
        // Its quad spans the target. Beyond its parts it blends transparent
        // pixels, which leave what the clear left (transparent albedo,
        // emissive and bump at (0, 0, 0, 1)) in every blend mode but
        // DestinationIn, which clears the emissive and bump layers there.
        if (composite->blendMode == BlendMode::DestinationIn) return false;
    }
    for (const auto& child : node.children())
        if (!extendCoverage(*child, size, box)) return false;
    return true;
}

// The rectangle one puppet can change (see svSceneCoverage); empty when it
// has no vertex on the target, nullopt when that cannot be told.
std::optional<SceneRect> coverageOf(const SceneState& s, Puppet& puppet) {
    const svmath::vec2 size(static_cast<float>(s.width), static_cast<float>(s.height));
    float box[4] = {INFINITY, INFINITY, -INFINITY, -INFINITY};
    if (!extendCoverage(*puppet.root(), size, box)) return std::nullopt;
    // No vertex, or all of them a pixel or more beyond one of the target's
    // edges: no pixel centre of the target is inside a triangle.
    if (!(box[0] <= box[2]) || !(box[1] <= box[3]) || box[2] < -1 || box[3] < -1 || box[0] > size.x + 1 ||
        box[1] > size.y + 1)
        return SceneRect(0, 0, 0, 0);
    // Beyond the target the box is clipped anyway; the clamp keeps the
    // conversion to int defined.
    const auto lower = [](float v, float limit) {
        return static_cast<std::int32_t>(std::floor(std::clamp(v, -1.0f, limit + 1.0f))) - kCoverageMargin;
    };
    const auto upper = [](float v, float limit) {
        return static_cast<std::int32_t>(std::ceil(std::clamp(v, -1.0f, limit + 1.0f))) + kCoverageMargin;
    };
    const std::int32_t x0 = lower(box[0], size.x), y0 = lower(box[1], size.y);
    const std::int32_t x1 = upper(box[2], size.x), y1 = upper(box[3], size.y);
    return clipToTarget(s, SceneRect(x0, y0, x1 - x0, y1 - y0));
}

void beginScene(SceneState& s, std::span<const SceneRect> regions) {
    const bool transparent =
        s.clearColor.x == 0 && s.clearColor.y == 0 && s.clearColor.z == 0 && s.clearColor.w == 0;
    const SceneRect whole = wholeOf(s);
    s.regions = transparent ? disjoint(s, regions) : std::vector<SceneRect>{whole};
    SceneRect bounds(0, 0, 0, 0);
    for (std::size_t i = 0; i < s.regions.size(); ++i) bounds = i == 0 ? s.regions[0] : boxOf(bounds, s.regions[i]);
    s.partial = bounds != whole || s.regions.size() != 1;

    glBindVertexArray(s.sceneVAO);
    glEnable(GL_BLEND);
    for (GLuint i = 0; i < 3; ++i) glEnablei(GL_BLEND, i);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glViewport(0, 0, s.width, s.height);

    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.composite.framebuffer);
    drawBuffers(3, detail::kLayerBuffers);

    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.main.framebuffer);
    if (!s.partial) {
        clearLayers(s);
    } else {
        glEnable(GL_SCISSOR_TEST);
        for (const SceneRect& r : s.regions) {
            glScissor(r.x, r.y, r.z, r.w);
            clearLayers(s);
        }
        // Until svEndScene: every part, mask and composite. Between the
        // rectangles they only change pixels that are never put on screen;
        // the composite target and the stencil are cleared in this box
        // when they are used.
        glScissor(bounds.x, bounds.y, bounds.z, bounds.w);
    }

    glActiveTexture(GL_TEXTURE0);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    drawBuffers(3, detail::kLayerBuffers);
}

// The six vertices (x, y, u, v) of the screen quad over a w by h rectangle;
// the texture row v = 0 goes to the bottom edge (y = h).
void uploadSceneQuad(const SceneState& s, float w, float h) {
    // Two triangles sharing the diagonal from (0, 0) to (w, h). Coordinates start at 0 even for an
    // offset area, because renderScene's viewport supplies x and y. For 640 by 480, the bottom
    // left corner is (0, 480) with uv (0, 0).
    const float vertices[24] = {
        0, h, 0, 0,  0, 0, 0, 1,  w, h, 1, 0,
        w, h, 1, 0,  0, 0, 0, 1,  w, 0, 1, 1,
    };
    // The buffer must stay bound until renderScene runs, since glVertexAttribPointer records
    // whichever array buffer is bound at that moment.
    glBindBuffer(GL_ARRAY_BUFFER, s.sceneVBO);
    glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_DYNAMIC_DRAW);
}

// Draws the quad in the bound array buffer with one pass over three layers,
// into the rectangle `area` of the bound framebuffer.
void renderScene(SceneState& s, svmath::vec4 area, PostProcessingShader& pass, GLuint albedo, GLuint emissive,
                 GLuint bump) {
    const float w = area.z, h = area.w;
    glViewport(static_cast<GLint>(area.x), static_cast<GLint>(area.y), static_cast<GLsizei>(w),
               static_cast<GLsizei>(h));
    glBindVertexArray(s.sceneVAO);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Colours are premultiplied, so the source is added whole. White at half coverage is stored as
    // 0.5, and over 0.2 it gives 0.5 + 0.2 * 0.5 = 0.6.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

    Shader& shader = pass.shader();
    shader.use();
    // The projection spans exactly the quad, with y = h at the bottom, so the quad fills the
    // viewport set above.
    shader.setUniform(pass.getUniform("mvp"), svmath::mat4::orthographic(0, w, h, 0, 0, std::max(w, h)));
    // The copy program has no such uniform, so its lookup yields -1 and the call is skipped.
    if (const std::int32_t light = pass.getUniform("ambientLight"); light != -1)
        shader.setUniform(light, s.ambientLight);
    // The size of the scene layers, not of `area`, because the lighting pass turns it into texel
    // steps for its bloom.
    if (const std::int32_t size = pass.getUniform("fbSize"); size != -1)
        shader.setUniform(size, svmath::vec2(static_cast<float>(s.width), static_cast<float>(s.height)));

    // The units must match the sampler numbers that the PostProcessingShader constructor stored in
    // the program.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, albedo);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, emissive);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, bump);

    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    // A vertex is four floats, hence the stride of 16 bytes, and u, v start after the 8 bytes of
    // x, y.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(0));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
    // Without an index this turns blending off for all draw buffers, including those svBeginScene
    // enabled one by one.
    glDisable(GL_BLEND);
}

}  // namespace

// --- PostProcessingShader -----------------------------------------------------

PostProcessingShader::PostProcessingShader(Shader shader) : shader_(std::move(shader)) {
    // glUniform calls act on the current program, so it has to be in use first. Sampler units are
    // kept by the program, so setting them once is enough. A name the program lacks gives location
    // -1, which GL ignores.
    shader_.use();
    shader_.setUniform(shader_.getUniformLocation("albedo"), 0);
    shader_.setUniform(shader_.getUniformLocation("emissive"), 1);
    shader_.setUniform(shader_.getUniformLocation("bumpmap"), 2);
}

// A result of -1 is cached too, so a missing uniform costs one driver query rather than one per
// frame.
std::int32_t PostProcessingShader::getUniform(const std::string& name) {
    if (const auto it = uniformCache_.find(name); it != uniformCache_.end()) return it->second;
    const std::int32_t location = shader_.getUniformLocation(name);
    uniformCache_.emplace(name, location);
    return location;
}

bool PostProcessingShader::hasUniform(const std::string& name) const { return uniformCache_.contains(name); }

// --- Start-up ---------------------------------------------------------------

void initRenderer() {
    if (scene) return;

    svInitBlending();
    svInitNodes();
    svInitDrawable();
    svInitPart();
    svInitMask();
    svInitComposite();
    svInitMeshGroup();
    svInitDebug();
    svParameterSetFactory(svReadParameter);

    auto* s = new SceneState();
    glGenVertexArrays(1, &s->sceneVAO);
    glGenBuffers(1, &s->sceneVBO);
    glGenFramebuffers(1, &s->main.framebuffer);
    glGenFramebuffers(1, &s->composite.framebuffer);
    for (GLuint* texture : {&s->main.albedo, &s->main.emissive, &s->main.bump, &s->main.stencil,
                            &s->composite.albedo, &s->composite.emissive, &s->composite.bump,
                            &s->composite.stencil})
        glGenTextures(1, texture);
    // The layers are attached by svSetViewport once they exist: a name
    // that was only generated is no texture yet, and attaching it is an
    // invalid operation left pending for the host's next error check.
    scene = s;

    svSetViewport(640, 480);
}

bool svRendererReady() { return scene != nullptr; }

// --- Viewport ---------------------------------------------------------------

void svSetViewport(std::int32_t width, std::int32_t height) {
    SceneState& s = state();
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == s.width && height == s.height) return;
    s.width = width;
    s.height = height;
    allocateLayers(s.main, width, height);
    allocateLayers(s.composite, width, height);
    s.regions.assign(1, wholeOf(s));
    s.partial = false;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
}

void svGetViewport(std::int32_t& width, std::int32_t& height) {
    width = scene ? scene->width : 0;
    height = scene ? scene->height : 0;
}

std::int64_t svViewportDataLength() {
    std::int32_t w = 0, h = 0;
    svGetViewport(w, h);
    // Widened before multiplying, because 32768 * 16384 * 4 is 2^31 and would overflow 32 bits. At
    // 640 by 480 the result is 1228800.
    return static_cast<std::int64_t>(w) * static_cast<std::int64_t>(h) * 4;
}

// --- Scene and composite ------------------------------------------------------

void svBeginScene() {
    SceneState& s = state();
    const SceneRect whole = wholeOf(s);
    beginScene(s, std::span<const SceneRect>(&whole, 1));
}

void svBeginScene(std::span<const SceneRect> regions) { beginScene(state(), regions); }

SceneRect svSceneWhole() { return wholeOf(state()); }

std::span<const SceneRect> svSceneRegions() { return state().regions; }

std::vector<SceneRect> svSceneCoverage(std::span<Puppet* const> puppets) {
    SceneState& s = state();
    std::vector<SceneRect> rects;
    for (Puppet* puppet : puppets) {
        if (!puppet || !puppet->root()) continue;
        const std::optional<SceneRect> r = coverageOf(s, *puppet);
        if (!r) return {wholeOf(s)};
        if (r->z > 0 && r->w > 0) rects.push_back(*r);
    }
    return disjoint(s, rects);
}

void svEndScene() {
    const SceneState& s = state();
    if (s.partial) glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    for (GLuint i = 0; i < 3; ++i) glDisablei(GL_BLEND, i);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glFlush();
}

void svBeginComposite() {
    SceneState& s = state();
    if (s.isCompositing) return;
    s.isCompositing = true;
    // The viewport is left alone, since both targets have the same size.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.composite.framebuffer);
    drawBuffers(3, detail::kLayerBuffers);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glActiveTexture(GL_TEXTURE0);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

void svEndComposite() {
    SceneState& s = state();
    if (!s.isCompositing) return;
    s.isCompositing = false;
    // Binds the read point as well as the draw point to the main target. The blend function is not
    // touched and stays as svBeginComposite or the drawing since then left it.
    glBindFramebuffer(GL_FRAMEBUFFER, s.main.framebuffer);
    drawBuffers(3, detail::kLayerBuffers);
    glFlush();
}

// Call it after svEndComposite: sampling a texture that is attached to the framebuffer being drawn
// to is undefined in GL.
void svcCompositePrepareRender() {
    const SceneState& s = state();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, s.composite.albedo);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, s.composite.emissive);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, s.composite.bump);
}

// --- Putting the scene on screen ------------------------------------------------

void svDrawScene(svmath::vec4 area) {
    SceneState& s = state();
    const bool sameSize = area.z == static_cast<float>(s.width) && area.w == static_cast<float>(s.height);
    // Scaled, a pixel of the area filters texels from outside the rectangles.
    if (!sameSize) clearOutsideRegion(s);
    uploadSceneQuad(s, area.z, area.w);
    if (!s.partial) {
        renderScene(s, area, s.basicSceneShader, s.main.albedo, s.main.emissive, s.main.bump);
        return;
    }
    // Texel for pixel: outside the rectangles the full pass would add a
    // transparent pixel, which leaves the framebuffer as it is. The ring at
    // a rectangle's edge is transparent too and is left out (except at the
    // target's edges, where the rectangle may have been cut off): a filtered
    // read there may meet a texel beyond it.
    glEnable(GL_SCISSOR_TEST);
    for (SceneRect r : s.regions) {
        const std::int32_t left = r.x > 0 ? 1 : 0, bottom = r.y > 0 ? 1 : 0;
        const std::int32_t right = r.x + r.z < s.width ? 1 : 0, top = r.y + r.w < s.height ? 1 : 0;
        r = SceneRect(r.x + left, r.y + bottom, r.z - left - right, r.w - bottom - top);
        if (r.z <= 0 || r.w <= 0) continue;
        glScissor(static_cast<GLint>(area.x) + r.x, static_cast<GLint>(area.y) + r.y, r.z, r.w);
        renderScene(s, area, s.basicSceneShader, s.main.albedo, s.main.emissive, s.main.bump);
    }
    glDisable(GL_SCISSOR_TEST);
}

void svPostProcessScene() {
    SceneState& s = state();
    if (s.postProcessingStack.empty()) return;
    clearOutsideRegion(s);
    const svmath::vec4 area(0.0f, 0.0f, static_cast<float>(s.width), static_cast<float>(s.height));
    uploadSceneQuad(s, area.z, area.w);

    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, s.main.emissive);
    glGenerateMipmap(GL_TEXTURE_2D);

    glBindFramebuffer(GL_FRAMEBUFFER, s.composite.framebuffer);
    drawBuffers(3, detail::kLayerBuffers);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, s.main.framebuffer);
    drawBuffers(3, detail::kLayerBuffers);

    for (std::size_t i = 0; i < s.postProcessingStack.size(); ++i) {
        const bool even = i % 2 == 0;
        const LayeredTarget& source = even ? s.main : s.composite;
        const LayeredTarget& target = even ? s.composite : s.main;
        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
        renderScene(s, area, s.postProcessingStack[i], source.albedo, source.emissive, source.bump);
    }

    if (s.postProcessingStack.size() % 2 == 1) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, s.composite.framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.main.framebuffer);
        glBlitFramebuffer(0, 0, s.width, s.height, 0, 0, s.width, s.height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void svPostProcessingAddBasicLighting() {
    SceneState& s = state();
    // Appending may reallocate the vector, so references to passes taken earlier become invalid.
    // Each call adds another pass, even when one is already there.
    s.postProcessingStack.emplace_back(Shader(sceneVertexSource, sceneLightingFragmentSource));
}

std::vector<PostProcessingShader>& svGetPostProcessingStack() { return state().postProcessingStack; }

// --- Settings and names ---------------------------------------------------------

Camera& svGetCamera() { return state().camera; }
void svSetCamera(const Camera& camera) { state().camera = camera; }
// Computed on each call, so it follows both camera edits and viewport changes.
svmath::mat4 svCameraMatrix() {
    SceneState& s = state();
    return s.camera.matrix(svmath::vec2i(s.width, s.height));
}

void svGetClearColor(float& r, float& g, float& b, float& a) {
    const svmath::vec4& c = state().clearColor;
    r = c.x;
    g = c.y;
    b = c.z;
    a = c.w;
}

// Only stored here; svBeginScene applies it at the next clear.
void svSetClearColor(float r, float g, float b, float a) { state().clearColor = svmath::vec4(r, g, b, a); }

// Returned by reference, so a write takes effect at the next pass that has the uniform.
svmath::vec3& svSceneAmbientLight() { return state().ambientLight; }

// These names stay valid across svSetViewport, which gives the existing textures new storage
// instead of making new ones.
std::uint32_t svGetFramebuffer() { return state().main.framebuffer; }
std::uint32_t svGetRenderImage() { return state().main.albedo; }
std::uint32_t svGetCompositeImage() { return state().composite.albedo; }

// --- Read-back ------------------------------------------------------------------

void svDumpViewport(std::span<std::uint8_t> dest) {
    SceneState& s = state();
    if (static_cast<std::int64_t>(dest.size()) < svViewportDataLength())
        throw bind::Exception("Invalid data destination length for svDumpViewport");
    if (s.partial) {
        clearOutsideRegion(s);
        // llvmpipe's glGetTexImage does not always wait for scissored clears
        // still queued.
        glFinish();
    }
    glBindTexture(GL_TEXTURE_2D, s.main.albedo);
    // The texture's real size decides how much GL writes: an allocation the
    // driver refused leaves the earlier storage in place.
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    const std::size_t row = static_cast<std::size_t>(std::max(w, 0)) * 4;
    const std::size_t rows = static_cast<std::size_t>(std::max(h, 0));
    if (dest.size() < row * rows) throw bind::Exception("Invalid data destination length for svDumpViewport");
    if (row * rows == 0) return;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, dest.data());
    // GL's first row is the bottom of the image.
    for (std::size_t r = 0; r < rows / 2; ++r)
        std::swap_ranges(dest.begin() + static_cast<std::ptrdiff_t>(r * row),
                         dest.begin() + static_cast<std::ptrdiff_t>((r + 1) * row),
                         dest.begin() + static_cast<std::ptrdiff_t>((rows - 1 - r) * row));
}

// --- Scene programs ---------------------------------------------------------------

const char* const sceneVertexSource = R"(#version 330
uniform mat4 mvp;
layout(location = 0) in vec2 verts;
layout(location = 1) in vec2 uvs;
out vec2 texUVs;
void main() {
    gl_Position = mvp * vec4(verts.x, verts.y, 0, 1);
    texUVs = uvs;
}
)";

// The constructor of PostProcessingShader does not set "fbo", so it keeps GL's initial value 0,
// the unit where renderScene binds albedo.
const char* const sceneCopyFragmentSource = R"(#version 330
in vec2 texUVs;
out vec4 outColor;
uniform sampler2D fbo;
void main() {
    outColor = texture(fbo, texUVs);
}
)";

// Multiplies albedo by ambient light plus emission, so with ambient (1, 1, 1) and black emission
// the colour is unchanged. With 25 samples and LOD 2, bloom steps 4 pixels and takes 6 * 6 = 36
// taps under a sigma of 6.25. Where emissive alpha is 1, as svBeginScene clears it, sum.a is the
// total weight, so the division normalises the blur.
const char* const sceneLightingFragmentSource = R"(#version 330
in vec2 texUVs;
layout(location = 0) out vec4 outAlbedo;
layout(location = 1) out vec4 outEmissive;
layout(location = 2) out vec4 outBump;
uniform vec3 ambientLight;
uniform vec2 fbSize;
uniform sampler2D albedo;
uniform sampler2D emissive;
uniform sampler2D bumpmap;
uniform int LOD = 2;
uniform int samples = 25;
float gaussian(vec2 d, float sigma) {
    return exp(-0.5 * dot(d / sigma, d / sigma)) / (6.28 * sigma * sigma);
}
vec4 bloom(sampler2D sp, vec2 uv, vec2 scale) {
    float sigma = float(samples) * 0.25;
    vec4 sum = vec4(0.0);
    int stepSize = 1 << LOD;
    int s = samples / stepSize;
    for (int i = 0; i < s * s; i++) {
        vec2 d = vec2(i % s, i / s) * float(stepSize) - float(samples) / 2.0;
        sum += gaussian(d, sigma) * textureLod(sp, uv + scale * d, float(LOD));
    }
    return sum / sum.a;
}
void main() {
    outEmissive = texture(emissive, texUVs) + bloom(emissive, texUVs, 1.0 / fbSize);
    vec4 light = vec4(ambientLight, 1) + outEmissive;
    outAlbedo = texture(albedo, texUVs) * light;
    outBump = texture(bumpmap, texUVs);
}
)";

}  // namespace sv
