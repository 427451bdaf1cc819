/*
 * Keeps a triangle mesh, its per-vertex offsets and its GL buffers in step, and sets the stencil
 * state for masked drawing. In a frame the offsets are zeroed, pushes are summed into them, and
 * update sends the sum through updateDeform, which checks the length, runs the post filter,
 * uploads and refreshes the bounds. The paths that take in a whole new mesh check its indices
 * first, then upload it and reset the offsets to its vertex count, because updateDeform throws
 * when the two lengths differ. The vertex array and the bounds switch are shared by all drawables.
 */
#include "suvela2d/core/nodes/drawable.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "bind/exception.hpp"
#include "bind/gl.hpp"
#include "suvela2d/core/dbg.hpp"

namespace sv {

using svmath::mat4;
using svmath::vec2;
using svmath::vec3;
using svmath::vec4;

namespace {

GLuint drawableVAO = 0;
bool doGenerateBounds = false;

// A mesh whose index list names a vertex it does not have would make GL
// read beyond the vertex buffers: such meshes are refused.
std::optional<std::string> meshFault(const MeshData& mesh, const std::string& name) {
    // Valid indices run from 0 to count - 1: with 4 vertices, index 3 passes and index 4 is
    // reported. An empty index list passes with any vertex count.
    const std::size_t count = mesh.vertices.size();
    for (const std::uint16_t i : mesh.indices)
        if (i >= count)
            return "Mesh of " + name + " uses vertex " + std::to_string(i) + " but has " + std::to_string(count) +
                   " vertices";
    return std::nullopt;
}

template <class T>
void uploadArray(GLenum target, GLuint buffer, const std::vector<T>& list, GLenum usage) {
    glBindBuffer(target, buffer);
    glBufferData(target, static_cast<GLsizeiptr>(list.size() * sizeof(T)), list.data(), usage);
}

}  // namespace

// --- DeformationStack ---------------------------------------------------------------

void DeformationStack::preUpdate() {
    std::fill(parent_->deformation.begin(), parent_->deformation.end(), vec2(0.0f, 0.0f));
}

void DeformationStack::push(const Deformation& d) {
    auto& sum = parent_->deformation;
    if (sum.size() != d.vertexDeltas.size()) throw bind::Exception("Mismatched lengths");
    // Offsets add up per vertex: pushes of (1, 0) and (2, 3) leave (3, 3). The hook below runs
    // after the sum, so it sees the new total.
    for (std::size_t i = 0; i < sum.size(); ++i) sum[i] = sum[i] + d.vertexDeltas[i];
    parent_->notifyDeformPushed(d);
}

void DeformationStack::update() { parent_->refreshDeform(); }

// --- Construction -----------------------------------------------------------------------

Drawable::Drawable() { generateBuffers(); }

Drawable::Drawable(MeshData mesh) : Drawable(std::move(mesh), 0) {}

Drawable::Drawable(MeshData mesh, std::uint32_t uuid) : Node(uuid), data(std::move(mesh)) {
    // Checked before any buffer is generated: the destructor does not run for a constructor that
    // throws, so buffers made earlier would never be deleted.
    if (auto fault = meshFault(data, name)) throw bind::Exception(std::move(*fault));
    generateBuffers();
    uploadMesh();
    Drawable::updateDeform();  // the drawable's own: no override runs from a constructor
}

Drawable::~Drawable() {
    // Without a loaded GL there is nothing to give back (and nothing to call).
    if (!bind::isOpenGLLoaded()) return;
    const GLuint buffers[3] = {vertexBuffer, indexBuffer, deformBuffer};
    glDeleteBuffers(3, buffers);
}

void Drawable::generateBuffers() {
    glGenBuffers(1, &vertexBuffer);
    glGenBuffers(1, &indexBuffer);
    glGenBuffers(1, &deformBuffer);
}

// Indices and vertices up, zero offsets (the caller runs updateDeform).
void Drawable::uploadMesh() {
    updateIndices();
    uploadVertices();
}

void Drawable::uploadVertices() {
    uploadArray(GL_ARRAY_BUFFER, vertexBuffer, data.vertices, GL_DYNAMIC_DRAW);
    // Sized from the vertices just uploaded, so the length check in updateDeform passes after the
    // vertex count changes.
    deformation.assign(data.vertices.size(), vec2(0.0f, 0.0f));
}

void Drawable::updateIndices() { uploadArray(GL_ELEMENT_ARRAY_BUFFER, indexBuffer, data.indices, GL_STATIC_DRAW); }

void Drawable::updateVertices() {
    uploadVertices();
    updateDeform();
}

void Drawable::bindIndex() const {
    // The index buffer binding is part of the vertex array's state, and one vertex array serves
    // every drawable, so it has to be set again before each draw.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(data.indices.size()), GL_UNSIGNED_SHORT, nullptr);
}

void Drawable::rebuffer(const MeshData& mesh) {
    // The check comes before the assignment, so a refused mesh leaves the old one and its buffers
    // in use.
    if (auto fault = meshFault(mesh, name)) throw bind::Exception(std::move(*fault));
    data = mesh;
    uploadMesh();
    updateDeform();
}

// --- Per frame ----------------------------------------------------------------------------

void Drawable::beginUpdate() {
    deformationStack.preUpdate();
    Node::beginUpdate();
}

void Drawable::update() {
    preProcess();
    deformationStack.update();
    Node::update();
    // The stack's update has already uploaded once; this second pass picks up offsets changed
    // since then. While postProcessed_ is set, the post filter is not run again.
    updateDeform();
}

void Drawable::runDrawableFilter(const NodeFilter& filter) {
    // Dropped first, so a filter that returns no matrix does not leave the one from an earlier run
    // in force.
    matrixOverride.reset();
    const mat4 m = worldTransform().matrix();
    const NodeFilterResult r = filter(data.vertices, deformation, m);
    if (r.matrix) matrixOverride = *r.matrix;
}

void Drawable::preProcess() {
    if (preProcessed_) return;
    preProcessed_ = true;
    if (preProcessHook) runDrawableFilter(preProcessHook);
}

void Drawable::postProcess() {
    if (postProcessed_) return;
    postProcessed_ = true;
    if (postProcessHook) runDrawableFilter(postProcessHook);
}

void Drawable::updateDeform() {
    if (deformation.size() != data.vertices.size())
        throw bind::Exception("Data length mismatch for " + name + ", deformation length=" +
                              std::to_string(deformation.size()) + " whereas vertices.length=" +
                              std::to_string(data.vertices.size()) +
                              ", if you want to change the mesh you need to change its data with Part.rebuffer.");
    // Runs before the upload, so the buffer and the bounds are built from the state the filter
    // leaves.
    postProcess();
    uploadArray(GL_ARRAY_BUFFER, deformBuffer, deformation, GL_DYNAMIC_DRAW);
    updateBounds();
}

// --- Bounds and debugging ------------------------------------------------------------------

void Drawable::updateBounds() {
    if (!doGenerateBounds) return;
    const vec3& t = worldTransform().translation;
    // The box starts as a point at the node's world position, so it always includes that point:
    // from (10, 20), vertices at (12, 18) and (15, 25) give (10, 18, 15, 25). The start also
    // replaces the initial NaN, which std::min and std::max would keep as their first argument.
    bounds = vec4(t.x, t.y, t.x, t.y);
    const mat4 m = getDynamicMatrix();
    for (std::size_t i = 0; i < data.vertices.size(); ++i) {
        const vec2 v = data.vertices[i] + deformation[i];
        const vec4 p = m * vec4(v.x, v.y, 0.0f, 1.0f);
        bounds.x = std::min(bounds.x, p.x);
        bounds.y = std::min(bounds.y, p.y);
        bounds.z = std::max(bounds.z, p.x);
        bounds.w = std::max(bounds.w, p.y);
    }
}

void Drawable::drawBounds() {
    if (!doGenerateBounds || data.vertices.empty()) return;
    svcDbgDrawRectangle(bounds);
}

void Drawable::drawMeshLines() {
    if (data.vertices.empty()) return;
    debugPoints_.clear();
    // The mesh can be edited through getMesh() before the offsets are resized, so only vertices
    // present in both lists are drawn.
    const std::size_t count = std::min(data.vertices.size(), deformation.size());
    auto point = [&](std::uint16_t i) {
        const vec2 p = data.vertices[i] - data.origin + deformation[i];
        return vec3(p.x, p.y, 0.0f);
    };
    // Writing the test as t + 2 avoids unsigned wrap-around on an empty list. An incomplete last
    // triangle is left out: 7 indices give triangles at 0 and 3.
    for (std::size_t t = 0; t + 2 < data.indices.size(); t += 3) {
        const std::uint16_t a = data.indices[t], b = data.indices[t + 1], c = data.indices[t + 2];
        if (a >= count || b >= count || c >= count) continue;
        for (const std::uint16_t i : {a, b, b, c, c, a}) debugPoints_.push_back(point(i));
    }
    svDbgSetBuffer(debugPoints_);
    svDbgDrawLines(vec4(0.5f, 0.5f, 0.5f, 1.0f), getDynamicMatrix());
}

void Drawable::drawMeshPoints() {
    if (data.vertices.empty()) return;
    debugPoints_.clear();
    const std::size_t count = std::min(data.vertices.size(), deformation.size());
    for (std::size_t i = 0; i < count; ++i) {
        const vec2 p = data.vertices[i] - data.origin + deformation[i];
        debugPoints_.emplace_back(p.x, p.y, 0.0f);
    }
    svDbgSetBuffer(debugPoints_);
    const mat4 m = getDynamicMatrix();
    // Large black points go first and smaller white ones on top, which leaves each vertex as a
    // white dot with a dark rim.
    svDbgPointsSize(8);
    svDbgDrawPoints(vec4(0, 0, 0, 1), m);
    svDbgPointsSize(4);
    svDbgDrawPoints(vec4(1, 1, 1, 1), m);
}

// --- JSON --------------------------------------------------------------------------------

void Drawable::serializeSelfImpl(JsonWriter& writer, bool recursive) const {
    Node::serializeSelfImpl(writer, recursive);
    writer.key("mesh");
    data.serialize(writer);
}

JsonResult Drawable::deserializeFromJson(const JsonNode& value) {
    // The node part stops at its first failing key; reading goes on.
    (void)Node::deserializeFromJson(value);
    MeshData mesh;
    mesh.deserializeFromJson(value.get("mesh"));
    // The mesh is read into a local and kept only if it passes, so a refusal leaves the old mesh
    // in place, although the node part has already been applied.
    if (auto fault = meshFault(mesh, name)) return JsonError{std::move(*fault)};
    data = std::move(mesh);
    uploadMesh();
    updateDeform();
    return std::nullopt;
}

// --- Module functions ---------------------------------------------------------------------

void svInitDrawable() {
    if (drawableVAO == 0) glGenVertexArrays(1, &drawableVAO);
}

void svcDrawableBindVAO() { glBindVertexArray(drawableVAO); }

void svSetUpdateBounds(bool generate) { doGenerateBounds = generate; }
bool svGetUpdateBounds() { return doGenerateBounds; }

void svBeginMask(bool hasMasks) {
    glEnable(GL_STENCIL_TEST);
    // With a normal mask the stencil starts at 0 and content shows only where a shape writes 1.
    // With dodge masks alone it starts at 1 and the shapes cut holes by writing 0.
    glClearStencil(hasMasks ? 0 : 1);
    glClear(GL_STENCIL_BUFFER_BIT);
}

void svBeginMaskContent() {
    glStencilFunc(GL_EQUAL, 1, 0xFF);
    // Content passes only where the stencil holds 1. The zero write mask matters because the
    // GL_REPLACE set for mask shapes is still active and would otherwise write as the content is
    // drawn.
    glStencilMask(0x00);
}

void svBeginMaskShape(bool dodge) {
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    glStencilFunc(GL_ALWAYS, dodge ? 0 : 1, 0xFF);
    glStencilMask(0xFF);
}

void svEndMaskShape() { glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE); }

void svEndMask() {
    // The full write mask must come back, since glClear obeys it: left at 0x00, the next
    // svBeginMask could not clear the stencil.
    glStencilMask(0xFF);
    glStencilFunc(GL_ALWAYS, 1, 0xFF);
    glDisable(GL_STENCIL_TEST);
}

}  // namespace sv
