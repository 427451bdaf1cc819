#include "suvela2d/core/nodes/meshgroup.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "suvela2d/core/nodes/composite.hpp"
#include "suvela2d/core/nodes/registry.hpp"
#include "suvela2d/core/param/binding.hpp"
#include "suvela2d/core/param/parameter.hpp"
#include "suvela2d/math/triangle.hpp"

namespace sv {

using svmath::mat3;
using svmath::mat4;
using svmath::vec2;
using svmath::vec2u;
using svmath::vec3;
using svmath::vec4;

namespace {

// The name goes through %s, so percent signs in a name read from a puppet are printed and not
// taken as format directives.
void warn(const std::string& group, const std::string& text) {
    std::fprintf(stderr, "[Suvela2D] warning: mesh group '%s': %s\n", group.c_str(), text.c_str());
}

// (left, top, right, bottom) of the points, floored and ceiled to integers.
template <class Points>
vec4 boundsOf(const Points& points) {
    constexpr float big = std::numeric_limits<float>::max();
    // Starting from an inverted box lets the first point set all four sides. With no points the
    // box stays inverted, which gives precalculate a width below 1 and makes it refuse the mesh.
    vec4 b(big, big, -big, -big);
    for (const vec2& p : points) {
        b.x = std::min(b.x, p.x);
        b.y = std::min(b.y, p.y);
        b.z = std::max(b.z, p.x);
        b.w = std::max(b.w, p.y);
    }
    return vec4(std::floor(b.x), std::floor(b.y), std::ceil(b.z), std::ceil(b.w));
}

// Takes the two upper rows in reading order and fixes the last at (0, 0, 1). Indices are
// [row][column], so c and f are the translation and products of such matrices stay affine.
mat3 rows(float a, float b, float c, float d, float e, float f) {
    mat3 m;
    m[0][0] = a, m[0][1] = b, m[0][2] = c;
    m[1][0] = d, m[1][1] = e, m[1][2] = f;
    m[2][0] = 0.0f, m[2][1] = 0.0f, m[2][2] = 1.0f;
    return m;
}

// The x and y of m × (x, y, 0, 1) and of m × (x, y, 1): the terms in the
// order the full products add them (the dropped z term adds an exact zero).
vec2 apply(const mat4& m, float x, float y) {
    return vec2((m[0][0] * x + m[0][1] * y) + m[0][3], (m[1][0] * x + m[1][1] * y) + m[1][3]);
}
vec2 apply(const mat3& m, float x, float y) {
    return vec2((m[0][0] * x + m[0][1] * y) + m[0][2], (m[1][0] * x + m[1][1] * y) + m[1][2]);
}

// Maps p = p1 + s·(p2 - p1) + t·(p3 - p1) to (s, t, 1).
mat3 offsetMatrix(vec2 p1, vec2 p2, vec2 p3) {
    // Moves p1 to the origin, turns the first edge onto the x axis, shears the second onto the y
    // axis, then divides by the edge lengths. For (0,0), (2,0), (0,4) the turn and shear change
    // nothing and the scales are 1/2 and 1/4, so the point (1,1) gives s = 0.5, t = 0.25.
    const vec2 a = p2 - p1, b = p3 - p1;
    const auto la = static_cast<float>(a.length());
    const auto lb = static_cast<float>(b.length());
    const vec2 an = a / la, bn = b / lb;
    const mat3 r = rows(an.x, an.y, 0.0f, -an.y, an.x, 0.0f);
    // Turning the second edge's unit vector by r yields the cosine and the signed sine of the
    // angle between the edges. The sign carries the winding, so clockwise and counterclockwise
    // triangles both come out right.
    const vec3 rb = r * vec3(bn.x, bn.y, 1.0f);
    const float cosA = rb.x, sinA = rb.y;
    const mat3 s = rows(la > 0.0f ? 1.0f / la : 0.0f, 0.0f, 0.0f, 0.0f, lb > 0.0f ? 1.0f / lb : 0.0f, 0.0f);
    const mat3 k = rows(1.0f, -cosA / sinA, 0.0f, 0.0f, 1.0f / sinA, 0.0f);
    const mat3 t = rows(1.0f, 0.0f, -p1.x, 0.0f, 1.0f, -p1.y);
    // Applied from right to left: the shear k is only valid once t and r have put p1 at the origin
    // and the first edge on the x axis.
    return s * k * r * t;
}

bool propagates(const Node& node) {
    const auto* c = dynamic_cast<const Composite*>(&node);
    return c && c->propagateMeshGroup;
}

// Whether a group's filters reach below the node.
bool descends(const Node& node) { return (node.isDrawable() && !node.isMeshGroup()) || propagates(node); }

}  // namespace

MeshGroup::MeshGroup() : self_(std::make_shared<MeshGroup*>(this)) {}
MeshGroup::MeshGroup(MeshData mesh) : Drawable(std::move(mesh)), self_(std::make_shared<MeshGroup*>(this)) {}
MeshGroup::MeshGroup(MeshData mesh, std::uint32_t uuid)
    : Drawable(std::move(mesh), uuid), self_(std::make_shared<MeshGroup*>(this)) {}
MeshGroup::~MeshGroup() = default;

// --- The lattice ------------------------------------------------------------------------

void MeshGroup::refuse(const std::string& why) {
    // The callers enter precalculate with precalculated false and this leaves it false, so
    // filterChildren keeps returning no positions.
    warn(name, why + "; it moves nothing");
    refused_ = true;
    triangles.clear();
    bitMask.clear();
    gridWidth_ = 0;
}

void MeshGroup::precalculate() {
    const std::vector<vec2>& verts = data.vertices;
    const std::vector<std::uint16_t>& idx = data.indices;
    if (idx.empty()) {
        triangles.clear();
        bitMask.clear();
        return;
    }
    // update calls this every frame while precalculated is false; without the early return a
    // refused mesh would be checked and warned about each frame.
    if (refused_) return;

    std::size_t count = idx.size() / 3;
    if (count > kMaxTriangles) {
        warn(name, std::to_string(count) + " triangles; those beyond " + std::to_string(kMaxTriangles) +
                       " are ignored");
        count = kMaxTriangles;
    }
    // Only the triangles that are kept are checked, because the loops below read no index past
    // count * 3.
    for (std::size_t i = 0; i < count * 3; ++i)
        if (idx[i] >= verts.size())
            return refuse("index " + std::to_string(idx[i]) + " is beyond its " + std::to_string(verts.size()) +
                          " vertices");

    meshBounds = boundsOf(verts);
    // Both edges of the bounds belong to the grid, hence the + 1: x from -10 to 10 takes 21
    // columns. Doubles keep the difference of two large floats from overflowing.
    const double w = double(meshBounds.z) - double(meshBounds.x) + 1.0;
    const double h = double(meshBounds.w) - double(meshBounds.y) + 1.0;
    if (!std::isfinite(w) || !std::isfinite(h) || !(w >= 1.0) || !(h >= 1.0))
        return refuse("its bounds are not finite");
    // Must come before the casts to integers and the allocation below, which rely on the product
    // being small.
    if (w * h > kMaxGridCells)
        return refuse("its lattice of " + std::to_string(std::int64_t(w)) + " x " + std::to_string(std::int64_t(h)) +
                      " points is too large");

    // The cost of filling the grid: every triangle tests each point of its bounds.
    double tests = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const vec2 c[3] = {verts[idx[3 * i]], verts[idx[3 * i + 1]], verts[idx[3 * i + 2]]};
        const vec4 b = boundsOf(c);
        // Overlapping or long thin triangles can each span a large box, so their sum may far
        // exceed the grid size that was checked above.
        tests += (double(b.z) - double(b.x) + 1.0) * (double(b.w) - double(b.y) + 1.0);
    }
    if (tests > kMaxGridTests) return refuse("its triangles overlap too much to build a lattice");

    triangles.clear();
    triangles.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        Triangle t;
        // transformMatrix is left for updateTriangles, which both update and the bake call before
        // any point is mapped.
        t.offsetMatrices = offsetMatrix(verts[idx[3 * i]], verts[idx[3 * i + 1]], verts[idx[3 * i + 2]]);
        triangles.push_back(t);
    }

    gridWidth_ = static_cast<std::size_t>(w);
    bitMask.assign(gridWidth_ * static_cast<std::size_t>(h), 0);
    const auto left = static_cast<std::int64_t>(meshBounds.x);
    const auto top = static_cast<std::int64_t>(meshBounds.y);
    // Triangles are written in index order, so a grid point on a shared edge or under an overlap
    // belongs to the last triangle that covers it. Triangle 0 is stored as 1, since 0 means no
    // triangle.
    for (std::size_t i = 0; i < count; ++i) {
        const vec2 p1 = verts[idx[3 * i]], p2 = verts[idx[3 * i + 1]], p3 = verts[idx[3 * i + 2]];
        const vec2 c[3] = {p1, p2, p3};
        const vec4 b = boundsOf(c);
        for (auto y = static_cast<std::int64_t>(b.y); y <= static_cast<std::int64_t>(b.w); ++y)
            for (auto x = static_cast<std::int64_t>(b.x); x <= static_cast<std::int64_t>(b.z); ++x)
                if (isPointInTriangle(vec2(float(x), float(y)), p1, p2, p3))
                    bitMask[std::size_t(y - top) * gridWidth_ + std::size_t(x - left)] =
                        static_cast<std::uint16_t>(i + 1);
    }

    precalculated = true;
    // The hook a child needs depends on the mode, so the filters are installed again with each
    // rebuild. This is how a change made by switchMode reaches the children.
    for (const auto& c : children()) setupChild(*c);
}

void MeshGroup::updateTriangles() {
    const std::vector<std::uint16_t>& idx = data.indices;
    const std::size_t n = transformedVertices.size();
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        // Guards against an index list that has become shorter than the triangles built from it.
        if (3 * i + 2 >= idx.size()) break;
        const std::uint16_t a = idx[3 * i], b = idx[3 * i + 1], c = idx[3 * i + 2];
        if (a >= n || b >= n || c >= n) continue;
        const vec2 q1 = transformedVertices[a], q2 = transformedVertices[b], q3 = transformedVertices[c];
        // Maps (s, t, 1) to q1 + s·(q2 - q1) + t·(q3 - q1). Multiplied by offsetMatrices it takes
        // an undeformed point straight to its deformed place, keeping its position relative to the
        // corners.
        const mat3 m = rows(q2.x - q1.x, q3.x - q1.x, q1.x, q2.y - q1.y, q3.y - q1.y, q1.y);
        triangles[i].transformMatrix = m * triangles[i].offsetMatrices;
    }
}

void MeshGroup::updateMatrices() {
    forwardMatrix = worldTransform().matrix();
    inverseMatrix = forwardMatrix.inverse();
}

NodeFilterResult MeshGroup::filterChildren(std::span<const vec2> vertices, std::span<vec2> deformation,
                                           const mat4& m) {
    if (!precalculated) return {};
    // c takes the caller's points into the group's space, where the grid and the triangles live.
    const mat4 c = inverseMatrix * m;
    mat4 back = c.inverse();
    // back carries a displacement, not a position, into the child's space, so its translation must
    // not take part.
    back[0][3] = back[1][3] = back[2][3] = 0.0f;
    const float left = meshBounds.x, top = meshBounds.y, right = meshBounds.z, bottom = meshBounds.w;
    const std::size_t count = std::min(vertices.size(), deformation.size());
    for (std::size_t k = 0; k < count; ++k) {
        // In dynamic mode the containing triangle is looked up for the point as already deformed;
        // otherwise for the rest position, and the existing offset is only added to.
        const vec2 p = dynamic ? vertices[k] + deformation[k] : vertices[k];
        const vec2 cp = apply(c, p.x, p.y);
        vec2 mapped = cp;
        // Right and bottom are excluded. Points outside, like those over a gap in the mesh, keep
        // mapped equal to cp and so get no displacement.
        if (left <= cp.x && cp.x < right && top <= cp.y && cp.y < bottom) {
            // Rounds down to the grid point at the upper left. With left -10, top -5 and 21
            // columns, (-7.5, -3.2) is column 2 of row 1, cell 23.
            const std::size_t cell =
                std::size_t(std::trunc(cp.y - top)) * gridWidth_ + std::size_t(std::trunc(cp.x - left));
            if (cell < bitMask.size())
                if (const std::uint16_t n = bitMask[cell]; n != 0 && n <= triangles.size()) {
                    mapped = apply(triangles[n - 1].transformMatrix, cp.x, cp.y);
                }
        }
        if (dynamic) {
            // mapped is in the group's space, so the result only fits when drawn with
            // forwardMatrix, which is returned below for that purpose.
            deformation[k] = mapped - vertices[k];
        } else {
            const vec2 d = mapped - cp;
            deformation[k] = deformation[k] + apply(back, d.x, d.y);
        }
    }
    NodeFilterResult result;
    result.hasPositions = count > 0;
    result.matrix = dynamic ? &forwardMatrix : nullptr;
    return result;
}

// --- Filters on the children -----------------------------------------------------------------

void MeshGroup::setGroup(Node& node) {
    const std::weak_ptr<MeshGroup*> weak = self_;
    NodeFilter filter = [weak](std::span<const vec2> points, std::span<vec2> offsets, const mat4& m) {
        const std::shared_ptr<MeshGroup*> group = weak.lock();
        return group ? (*group)->filterChildren(points, offsets, m) : NodeFilterResult{};
    };
    if (!translateChildren && !node.isDrawable()) {
        node.preProcessHook = nullptr;
        node.postProcessHook = nullptr;
    } else if (node.isDrawable() && dynamic) {
        node.preProcessHook = nullptr;
        node.postProcessHook = std::move(filter);
    } else {
        node.preProcessHook = std::move(filter);
        node.postProcessHook = nullptr;
    }
    // Below a plain node the walk stops: its displacement already reaches its children through
    // their world transforms, and filtering them too would move them twice. A drawable's vertex
    // offsets do not reach its children, so those need filters of their own.
    if (descends(node))
        for (const auto& c : node.children()) setGroup(*c);
}

void MeshGroup::setupChild(Node& child) {
    // A group without triangles leaves the hooks of its children as they are.
    if (!data.indices.empty()) setGroup(child);
}

void MeshGroup::setTranslateChildren(bool value) {
    translateChildren = value;
    // Reinstalling at once adds or removes the filters on non-drawable nodes without waiting for a
    // rebuild of the grid.
    for (const auto& c : children()) setupChild(*c);
}

void MeshGroup::switchMode(bool dynamicMode) {
    if (dynamicMode == dynamic) return;
    dynamic = dynamicMode;
    // The next update rebuilds the grid and thereby moves the filters to the slot of the new mode.
    precalculated = false;
}

void MeshGroup::clearCache() {
    precalculated = false;
    refused_ = false;
    bitMask.clear();
    triangles.clear();
}

void MeshGroup::rebuffer(const MeshData& mesh) {
    Drawable::rebuffer(mesh);
    // The grid and triangles describe the old mesh. Clearing also lifts an earlier refusal, so the
    // new mesh gets its own check.
    clearCache();
}

// --- Per frame -------------------------------------------------------------------------------

void MeshGroup::preProcess() { Drawable::preProcess(); }

void MeshGroup::postProcess() { Drawable::preProcess(); }

void MeshGroup::update() {
    preProcess();
    // The order matters: the deformation is settled first, then the triangles and matrices are
    // refreshed, and only then does Node::update run the children, whose filters read them.
    deformationStack.update();
    if (!data.indices.empty()) {
        if (!precalculated) precalculate();
        const std::size_t n = data.vertices.size();
        transformedVertices.resize(n);
        for (std::size_t k = 0; k < n && k < deformation.size(); ++k)
            transformedVertices[k] = data.vertices[k] + deformation[k];
        updateTriangles();
        updateMatrices();
    }
    Node::update();
    updateDeform();
}

// --- Baking ------------------------------------------------------------------------------------

void MeshGroup::applyDeformToChildren(const std::vector<std::shared_ptr<Parameter>>& parameters) {
    if (dynamic || data.indices.empty()) return;
    if (!precalculated) precalculate();
    updateMatrices();
    const std::size_t vertexCount = data.vertices.size();

    for (const auto& param : parameters) {
        if (!param) continue;
        ParameterBinding* found = param->getBinding(this, "deform");
        if (!found) continue;
        auto* b = dynamic_cast<DeformationParameterBinding*>(found);
        const std::uint32_t xs = param->axisPointCount(0);
        const std::uint32_t ys = param->axisPointCount(1);
        // A grid cell needs two points on every axis the parameter uses.
        const bool usable = b && xs >= 2 && (!param->isVec2 || ys >= 2) && ys >= 1;
        for (std::uint32_t x = 0; usable && x < xs; ++x)
            for (std::uint32_t y = 0; y < ys; ++y) {
                const vec2u k(x, y);
                Deformation offsets;
                if (b->isSet(k)) {
                    offsets = b->getValue(k);
                } else {
                    const bool lastX = x + 1 == xs;
                    const bool lastY = ys >= 2 && y + 1 == ys;
                    offsets = b->interpolate(vec2u(lastX ? x - 1 : x, lastY ? y - 1 : y),
                                             vec2(lastX ? 1.0f : 0.0f, lastY ? 1.0f : 0.0f));
                }
                if (offsets.vertexDeltas.size() != vertexCount) continue;
                transformedVertices.resize(vertexCount);
                for (std::size_t i = 0; i < vertexCount; ++i)
                    transformedVertices[i] = data.vertices[i] + offsets.vertexDeltas[i];
                updateTriangles();
                for (const auto& c : children()) transferChildren(*c, *param, k);
            }
        for (BakeWrite& w : bakeWrites_) {
            if (w.offsets.empty())
                static_cast<ValueParameterBinding*>(w.binding)->setValue(w.k, w.value);
            else
                static_cast<DeformationParameterBinding*>(w.binding)->update(w.k, w.offsets);
        }
        bakeWrites_.clear();
        // The group is about to lose its mesh: its binding could no longer apply.
        param->removeBinding(found);
    }

    MeshData empty = data;
    empty.vertices.clear();
    empty.uvs.clear();
    empty.indices.clear();
    rebuffer(empty);
    translateChildren = false;
    precalculated = false;
}

void MeshGroup::transferChildren(Node& node, Parameter& parameter, vec2u k) {
    if (node.isDrawable()) {
        auto& drawable = static_cast<Drawable&>(node);
        auto* d = dynamic_cast<DeformationParameterBinding*>(parameter.getOrAddBinding(&node, "deform", true));
        if (d && d->getValue(k).vertexDeltas.size() == drawable.data.vertices.size()) {
            std::vector<vec2> offsets = d->getValue(k).vertexDeltas;
            const NodeFilterResult r = filterChildren(drawable.data.vertices, offsets, node.worldTransform().matrix());
            if (r.hasPositions || r.matrix) bakeWrites_.push_back({d, k, std::move(offsets)});
        }
    } else if (translateChildren && !propagates(node)) {
        auto* tx = dynamic_cast<ValueParameterBinding*>(parameter.getOrAddBinding(&node, "transform.t.x", true));
        auto* ty = dynamic_cast<ValueParameterBinding*>(parameter.getOrAddBinding(&node, "transform.t.y", true));
        const vec2 point[1] = {vec2(node.nodeTransform.translation.x, node.nodeTransform.translation.y)};
        const vec2 before(node.transformOffset.translation.x, node.transformOffset.translation.y);
        vec2 offset[1] = {before};
        const mat4 parentMatrix = node.parent() ? node.parent()->worldTransform().matrix() : mat4::identity();
        const NodeFilterResult r = filterChildren(point, offset, parentMatrix);
        if ((r.hasPositions || r.matrix) && tx && ty) {
            // Only the displacement: the offset the node already had is not the bake's.
            bakeWrites_.push_back({tx, k, {}, tx->getValue(k) + (offset[0].x - before.x)});
            bakeWrites_.push_back({ty, k, {}, ty->getValue(k) + (offset[0].y - before.y)});
        }
    }
    if (descends(node))
        for (const auto& c : node.children()) transferChildren(*c, parameter, k);
}

// --- Record ------------------------------------------------------------------------------------

void MeshGroup::serializeSelfImpl(JsonWriter& w, bool recursive) const {
    Drawable::serializeSelfImpl(w, recursive);
    w.key("dynamic_deformation");
    w.putBool(dynamic);
    w.key("translate_children");
    w.putBool(translateChildren);
}

JsonResult MeshGroup::deserializeFromJson(const JsonNode& value) {
    (void)Drawable::deserializeFromJson(value);
    if (const JsonNode n = value.get("dynamic_deformation"); !n.isEmpty()) (void)n.readBool(dynamic);
    // The member starts out true, so the value for an absent key has to be set by hand.
    translateChildren = false;
    if (const JsonNode n = value.get("translate_children"); !n.isEmpty()) (void)n.readBool(translateChildren);
    // The record can change both the mesh and the mode without going through rebuffer or
    // switchMode, so the cache is dropped here.
    clearCache();
    return std::nullopt;
}

void svInitMeshGroup() { svRegisterNodeType<MeshGroup>(); }

}  // namespace sv
