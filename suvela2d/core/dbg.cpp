/*
 * Draws plain coloured lines and points over the scene for debugging. Callers first run
 * svInitDebug, then load or attach geometry with one svDbgSetBuffer form, then call a draw
 * function, which uses whatever geometry was set last. Programs, buffers and the index count live
 * in one shared state object, and the drawing helpers throw while it is missing. The node tree's
 * orientation and bounds drawings are built from these same calls.
 */
#include "suvela2d/core/dbg.hpp"

#include <vector>

#include "bind/exception.hpp"
#include "bind/gl.hpp"
#include "suvela2d/core/nodes/node.hpp"
#include "suvela2d/core/render.hpp"
#include "suvela2d/core/shader.hpp"

namespace sv {

namespace {

// The fixed location 0 matches the attribute index that draw enables, so the line and point
// programs can share one vertex layout.
const char* const debugVertexSource = R"(#version 330
uniform mat4 mvp;
layout(location = 0) in vec3 verts;
void main() {
    gl_Position = mvp * vec4(verts, 1);
}
)";

const char* const debugLineFragmentSource = R"(#version 330
uniform vec4 color;
layout(location = 0) out vec4 outColor;
void main() {
    outColor = color;
}
)";

// Makes the square point round. The point coordinate is moved to -1..1 and r is its squared
// length: the centre has r = 0 and full alpha, a corner has r = 2 and none. The width taken from
// fwidth softens the rim over about one pixel.
const char* const debugPointFragmentSource = R"(#version 330
uniform vec4 color;
layout(location = 0) out vec4 outColor;
void main() {
    vec2 c = 2.0 * gl_PointCoord - 1.0;
    float r = dot(c, c);
    float epsilon = fwidth(r) * 0.5;
    float alpha = 1.0 - smoothstep(1.0 - epsilon, 1.0 + epsilon, r);
    outColor = color * alpha;
}
)";

// A program with its own "mvp" and "color" locations.
struct DebugProgram {
    explicit DebugProgram(const char* fragment)
        : shader(debugVertexSource, fragment),
          mvp(shader.getUniformLocation("mvp")),
          color(shader.getUniformLocation("color")) {}
    // Must stay declared before the locations, since members are initialised in declaration order
    // and both are looked up from this shader.
    Shader shader;
    std::int32_t mvp, color;
};

// Constructing this builds both shader programs, so a GL context must already be current.
struct DebugState {
    DebugProgram line{debugLineFragmentSource};
    DebugProgram point{debugPointFragmentSource};
    GLuint vao = 0, vbo = 0, ibo = 0;
    // The vertex buffer the next draw reads: either vbo above or one that belongs to a caller.
    GLuint currentVbo = 0;
    std::int32_t indexCount = 0;
    bool forwardCompatible = false;
    std::vector<std::uint16_t> sequence;  // reused by the first upload form
};

// Made by svInitDebug and never destroyed.
DebugState* debug = nullptr;

DebugState& state() {
    if (!debug) [[unlikely]]
        throw bind::Exception("Suvela2D debug drawing is not initialised: call svInit first");
    return *debug;
}

void upload(DebugState& d, std::span<const svmath::vec3> points, std::span<const std::uint16_t> indices) {
    // The vertex array is bound first because it records the index buffer bound below. It does not
    // record the GL_ARRAY_BUFFER binding, which is why currentVbo is remembered for draw.
    glBindVertexArray(d.vao);
    glBindBuffer(GL_ARRAY_BUFFER, d.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(points.size_bytes()), points.data(), GL_DYNAMIC_DRAW);
    d.currentVbo = d.vbo;
    d.indexCount = static_cast<std::int32_t>(indices.size());
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, d.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size_bytes()), indices.data(),
                 GL_DYNAMIC_DRAW);
}

void draw(const DebugProgram& program, GLenum mode, svmath::vec4 color, const svmath::mat4& transform) {
    DebugState& d = state();
    glBlendEquation(GL_FUNC_ADD);
    // Debug colours are not multiplied by alpha beforehand, so the source is scaled here. The last
    // call in this function sets factors for premultiplied colour again, for the draws that
    // follow.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE);
    glBindVertexArray(d.vao);
    program.shader.use();
    program.shader.setUniform(program.mvp, svCameraMatrix() * transform);
    program.shader.setUniform(program.color, color);
    glEnableVertexAttribArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, d.currentVbo);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    // The null pointer means offset 0 in the index buffer recorded by the vertex array. With no
    // indices set, nothing is drawn.
    if (d.indexCount > 0) glDrawElements(mode, d.indexCount, GL_UNSIGNED_SHORT, nullptr);
    glDisableVertexAttribArray(0);
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE);
}

}  // namespace

void svInitDebug() {
    if (debug) return;
    auto* d = new DebugState();
    glGenVertexArrays(1, &d->vao);
    glGenBuffers(1, &d->vbo);
    glGenBuffers(1, &d->ibo);
    GLint flags = 0;
    glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    d->forwardCompatible = (flags & GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT) != 0;
    // Published last, so if building the shaders throws, the pointer stays null and the helpers
    // keep reporting that debug drawing is not initialised.
    debug = d;
}

void svDbgSetBuffer(std::span<const svmath::vec3> points) {
    DebugState& d = state();
    // One extra index leads back to the first point: three points give 0, 1, 2, 0. Indices are
    // 16-bit, so they can address at most 65536 points.
    d.sequence.resize(points.size() + 1);
    for (std::size_t i = 0; i < points.size(); ++i) d.sequence[i] = static_cast<std::uint16_t>(i);
    d.sequence.back() = 0;
    upload(d, points, d.sequence);
}

void svDbgSetBuffer(std::span<const svmath::vec3> points, std::span<const std::uint16_t> indices) {
    upload(state(), points, indices);
}

void svDbgSetBuffer(std::uint32_t vertexBuffer, std::uint32_t indexBuffer, std::int32_t indexCount) {
    DebugState& d = state();
    glBindVertexArray(d.vao);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    // The caller's buffers are used in place, not copied, so they must still exist when drawing.
    // Draw reads them as tightly packed groups of three floats and unsigned 16-bit indices.
    d.currentVbo = vertexBuffer;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    d.indexCount = indexCount;
}

void svDbgPointsSize(float size) { glPointSize(size); }

void svDbgLineWidth(float width) {
    const DebugState& d = state();
    // Written as a negated test so that NaN is ignored along with zero and negative widths.
    if (!(width > 0.0f)) return;
    // Forward-compatible contexts reject lines wider than 1 with a GL error, so a request for 4
    // becomes 1 there.
    glLineWidth(d.forwardCompatible && width > 1.0f ? 1.0f : width);
}

void svDbgDrawPoints(svmath::vec4 color, const svmath::mat4& transform) {
    draw(state().point, GL_POINTS, color, transform);
}

void svDbgDrawLines(svmath::vec4 color, const svmath::mat4& transform) {
    const DebugState& d = state();
    glEnable(GL_LINE_SMOOTH);
    draw(d.line, GL_LINES, color, transform);
    glDisable(GL_LINE_SMOOTH);
}

std::int32_t svDbgIndexCount() { return debug ? debug->indexCount : 0; }

// --- The node tree's two debug draws ------------------------------------------------

void Node::drawOrientation() {
    const svmath::mat4 m = transform().matrix();
    static constexpr std::uint16_t pair[2] = {0, 1};
    struct Axis {
        svmath::vec3 end;
        svmath::vec4 color;
    };
    // The y and z axes are drawn towards negative values. The ends are in the node's own space, so
    // its matrix rotates and scales them too.
    const Axis axes[3] = {
        {svmath::vec3(32, 0, 0), svmath::vec4(1, 0, 0, 0.7f)},
        {svmath::vec3(0, -32, 0), svmath::vec4(0, 1, 0, 0.7f)},
        {svmath::vec3(0, 0, -32), svmath::vec4(0, 0, 1, 0.7f)},
    };
    svDbgLineWidth(4);
    for (const Axis& a : axes) {
        const svmath::vec3 line[2] = {svmath::vec3(0, 0, 0), a.end};
        svDbgSetBuffer(line, pair);
        svDbgDrawLines(a.color, m);
    }
    // Line width is global GL state, so it is put back to 1 for later drawing.
    svDbgLineWidth(1);
}

void svcDbgDrawRectangle(svmath::vec4 b) {
    // The vector holds two opposite corners, not a size: (10, 20, 40, 60) gives w = 30 and h = 40.
    const float x = b.x, y = b.y, w = b.z - b.x, h = b.w - b.y;
    const svmath::vec3 lines[8] = {
        {x, y, 0},         {x + w, y, 0},     {x + w, y, 0}, {x + w, y + h, 0},
        {x + w, y + h, 0}, {x, y + h, 0},     {x, y + h, 0}, {x, y, 0},
    };
    // The eight points form four separate edges under GL_LINES. The closing index added by this
    // form is a ninth without a partner, which GL ignores.
    svDbgSetBuffer(lines);
    svDbgLineWidth(3);
    // The identity transform leaves only the camera matrix to apply, so the bounds must already be
    // in the space the camera views.
    svDbgDrawLines(svmath::vec4(0.5f, 0.5f, 0.5f, 1), svmath::mat4::identity());
    svDbgLineWidth(1);
}

void Node::drawBounds() { svcDbgDrawRectangle(getCombinedBounds()); }

}  // namespace sv
