/*
 * Builds, edits, checks and stores triangle meshes held as plain lists of vertices, uvs and 16-bit
 * indices. A grid mesh also keeps its row and column coordinates, and its vertices lie row by row,
 * so column c of row r is at r * columns + c; creation, the dirty check and regeneration all rely
 * on that layout. After vertices were moved, clearGridIsDirty drops axes that no longer match
 * them, while regenerateGrid works the other way and overwrites the vertices from the axes.
 * Reading JSON appends to the vertex, uv and index lists but replaces the axes.
 */
#include "suvela2d/core/meshdata.hpp"

#include <cstdio>
#include <string>

#include "bind/exception.hpp"

namespace sv {

using svmath::vec2;

void MeshData::add(const vec2& vertex, const vec2& uv) {
    vertices.push_back(vertex);
    uvs.push_back(uv);
}

void MeshData::connect(std::uint16_t a, std::uint16_t b) {
    indices.push_back(a);
    indices.push_back(b);
}

// Linear scan with exact comparison: a vertex with a NaN coordinate never matches, not even
// itself, while -0 and +0 count as equal.
std::int32_t MeshData::find(const vec2& vertex) const {
    for (std::size_t i = 0; i < vertices.size(); ++i)
        if (vertices[i].x == vertex.x && vertices[i].y == vertex.y) return static_cast<std::int32_t>(i);
    return -1;
}

void MeshData::fixWinding() {
    if (indices.size() < 3 || indices.size() % 3 != 0) return;
    for (std::size_t t = 0; t < indices.size(); t += 3) {
        const std::size_t i0 = indices[t], i1 = indices[t + 1], i2 = indices[t + 2];
        // A triangle naming a vertex that does not exist has no winding.
        if (i0 >= vertices.size() || i1 >= vertices.size() || i2 >= vertices.size()) continue;
        const vec2 ab = vertices[i1] - vertices[i0];
        const vec2 ac = vertices[i2] - vertices[i0];
        // The sign of the cross product gives the winding. For (0,0), (0,1), (1,0) it is 0 * 0 - 1
        // * 1 = -1, so the last two corners swap. A triangle without area gives 0 and stays as it
        // is.
        if (ab.x * ac.y - ab.y * ac.x < 0) std::swap(indices[t + 1], indices[t + 2]);
    }
}

std::int32_t MeshData::connectionsAtPoint(const vec2& point) const {
    const std::int32_t at = find(point);
    // The vertex list itself has no size cap. Without the upper test, position 65536 would wrap to
    // 0 in the cast and report the uses of vertex 0.
    if (at < 0 || at > 0xFFFF) return 0;
    return connectionsAtPoint(static_cast<std::uint16_t>(at));
}

std::int32_t MeshData::connectionsAtPoint(std::uint16_t index) const {
    std::int32_t n = 0;
    for (const std::uint16_t i : indices) n += i == index;
    return n;
}

namespace {

// The two triangles of the grid quad at column c, row r (corners A = (c, r),
// B = (c + 1, r), C = (c, r + 1), D = (c + 1, r + 1)), with the diagonal A-D
// or C-B.
void appendQuad(std::vector<std::uint16_t>& indices, std::size_t columns, std::size_t c, std::size_t r,
                bool diagonalAD) {
    const auto at = [&](std::size_t col, std::size_t row) { return static_cast<std::uint16_t>(row * columns + col); };
    // With 3 columns, the quad at c = 1, r = 0 has a = 1, b = 2, cc = 4 and d = 5; the A-D
    // diagonal then yields the triangles 1, 2, 5 and 1, 5, 4.
    const std::uint16_t a = at(c, r), b = at(c + 1, r), cc = at(c, r + 1), d = at(c + 1, r + 1);
    if (diagonalAD)
        indices.insert(indices.end(), {a, b, d, a, d, cc});
    else
        indices.insert(indices.end(), {a, cc, b, cc, b, d});
}

}  // namespace

MeshData MeshData::createQuadMesh(svmath::vec2i size, svmath::vec4 uvBounds, svmath::vec2i cuts,
                                  svmath::vec2i origin) {
    if (cuts.x < 2) cuts.x = 2;
    if (cuts.y < 2) cuts.y = 2;
    const std::size_t columns = static_cast<std::size_t>(cuts.x) + 1, rows = static_cast<std::size_t>(cuts.y) + 1;
    // 255 by 255 cuts give 256 * 256 = 65536 vertices and still pass; 256 by 255 give 65792 and
    // throw. Beyond the limit, at() would wrap its 16-bit result and name the wrong vertices.
    if (columns > kMaxVertices || rows > kMaxVertices || columns * rows > kMaxVertices)
        throw bind::Exception("A quad mesh of " + std::to_string(cuts.x) + " by " + std::to_string(cuts.y) +
                              " cuts needs more than 65536 vertices");
    // Whole-number steps drop the remainder: a width of 100 with 3 cuts steps by 33, so the
    // columns lie at 0, 33, 66 and 99 before the origin is subtracted.
    const std::int64_t stepX = size.x / cuts.x, stepY = size.y / cuts.y;
    const float uStep = uvBounds.w / static_cast<float>(cuts.x);
    const float vStep = uvBounds.z / static_cast<float>(cuts.y);

    MeshData m;
    m.vertices.reserve(columns * rows);
    m.uvs.reserve(columns * rows);
    m.axes.assign(2, {});
    for (std::size_t r = 0; r < rows; ++r) {
        // The origin is worked into the coordinates and the axes here, while the mesh's own origin
        // field stays at zero; setting that too would shift the mesh twice when drawn.
        const auto y = static_cast<float>(static_cast<std::int64_t>(r) * stepY - origin.y);
        m.axes[0].push_back(y);
        for (std::size_t c = 0; c < columns; ++c) {
            const auto x = static_cast<float>(static_cast<std::int64_t>(c) * stepX - origin.x);
            if (r == 0) m.axes[1].push_back(x);
            m.vertices.push_back(vec2(x, y));
            m.uvs.push_back(vec2(uvBounds.x + static_cast<float>(c) * uStep, uvBounds.y + static_cast<float>(r) * vStep));
        }
    }
    // With 4 by 4 cuts the split is at 2: quads with both c and r below 2, or both at least 2, get
    // the A-D diagonal, and the other two quadrants get C-B.
    const std::size_t centreX = static_cast<std::size_t>(cuts.x / 2), centreY = static_cast<std::size_t>(cuts.y / 2);
    m.indices.reserve((columns - 1) * (rows - 1) * 6);
    for (std::size_t r = 0; r + 1 < rows; ++r)
        for (std::size_t c = 0; c + 1 < columns; ++c)
            appendQuad(m.indices, columns, c, r, (c < centreX && r < centreY) || (c >= centreX && r >= centreY));
    return m;
}

// Grids from createQuadMesh pass, since at least 2 cuts make at least 3 entries per axis. An axis
// of 2 entries can be regenerated but does not count as a grid, so serialize leaves the axes out.
bool MeshData::isGrid() const { return axes.size() == 2 && axes[0].size() > 2 && axes[1].size() > 2; }

bool MeshData::clearGridIsDirty() {
    if (axes.size() < 2 || axes[0].empty() || axes[1].empty()) return false;
    const std::vector<float>& rowsY = axes[0];
    const std::vector<float>& colsX = axes[1];
    // The count is compared first because the loops index the vertices by row and column; a
    // mismatch skips them, so no index runs past the list.
    bool dirty = rowsY.size() * colsX.size() != vertices.size();
    for (std::size_t r = 0; !dirty && r < rowsY.size(); ++r)
        for (std::size_t c = 0; !dirty && c < colsX.size(); ++c) {
            const vec2& v = vertices[r * colsX.size() + c];
            dirty = !(v.x == colsX[c] && v.y == rowsY[r]);
        }
    if (dirty) {
        // Only the inner lists are emptied. The two outer entries stay, and a second call returns
        // false at the empty test above.
        axes[0].clear();
        axes[1].clear();
    }
    return dirty;
}

bool MeshData::regenerateGrid() {
    if (axes.size() < 2 || axes[0].size() < 2 || axes[1].size() < 2) return false;
    const std::vector<float>& rowsY = axes[0];
    const std::vector<float>& colsX = axes[1];
    if (rowsY.size() > kMaxVertices || colsX.size() > kMaxVertices || rowsY.size() * colsX.size() > kMaxVertices)
        return false;
    // All refusals come before this point, so a failed call leaves the old mesh whole. From here
    // on, hand-made edits to vertices, uvs and triangles are lost.
    vertices.clear();
    uvs.clear();
    indices.clear();
    const float x0 = colsX.front(), xSpan = colsX.back() - colsX.front();
    const float y0 = rowsY.front(), ySpan = rowsY.back() - rowsY.front();
    vertices.reserve(rowsY.size() * colsX.size());
    uvs.reserve(rowsY.size() * colsX.size());
    for (const float y : rowsY)
        for (const float x : colsX) {
            vertices.push_back(vec2(x, y));
            // The x offset goes over the row span and the y offset over the
            // column span: stored grids were made with this pairing.
            uvs.push_back(vec2((x - x0) / ySpan, (y - y0) / xSpan));
        }
    const vec2 centre(x0 + ySpan * 0.5f, y0 + xSpan * 0.5f);
    for (std::size_t r = 0; r + 1 < rowsY.size(); ++r)
        for (std::size_t c = 0; c + 1 < colsX.size(); ++c) {
            const float x = colsX[c], y = rowsY[r];
            appendQuad(indices, colsX.size(), c, r, (centre.x > x && centre.y > y) || (x >= centre.x && y >= centre.y));
        }
    return true;
}

void MeshData::dbg() const {
    std::printf("%s %s %s\n", std::to_string(vertices.size()).c_str(), std::to_string(uvs.size()).c_str(),
                std::to_string(indices.size()).c_str());
}

namespace {

void writePairs(JsonWriter& w, const std::vector<vec2>& list) {
    w.beginArray();
    for (const vec2& v : list) {
        w.nextElement();
        w.putFloatMember(v.x);
        w.nextElement();
        w.putFloatMember(v.y);
    }
    w.endArray();
}

// Appends the numbers of a flat array two at a time; a trailing odd number
// has no partner and is dropped.
void readPairs(const JsonNode& value, std::vector<vec2>& out) {
    const auto elements = value.elements();
    out.reserve(out.size() + elements.size() / 2);
    bool haveX = false;
    vec2 v;
    for (const JsonNode e : elements) {
        // A failed read still takes its slot, so the numbers after it keep their role as x or y:
        // 1, a bad element, 3, 4 gives (1, NaN) and (3, 4).
        float f = std::numeric_limits<float>::quiet_NaN();
        (void)e.readFloat(f);
        if (!haveX) {
            v = vec2(f, std::numeric_limits<float>::quiet_NaN());
        } else {
            v.y = f;
            out.push_back(v);
        }
        haveX = !haveX;
    }
}

}  // namespace

void MeshData::serialize(JsonWriter& w) const {
    w.beginObject();
    w.key("verts");
    writePairs(w, vertices);
    if (!uvs.empty()) {
        w.key("uvs");
        writePairs(w, uvs);
    }
    w.key("indices");
    writeList(w, indices);
    w.key("origin");
    writeVec(w, origin);
    if (isGrid()) {
        w.key("grid_axes");
        w.beginArray();
        for (const auto& axis : axes) {
            w.nextElement();
            writeList(w, axis);
        }
        w.endArray();
    }
    w.endObject();
}

void MeshData::deserializeFromJson(const JsonNode& value) {
    if (value.isEmpty()) return;
    readPairs(value.get("verts"), vertices);
    if (const JsonNode u = value.get("uvs"); !u.isEmpty()) readPairs(u, uvs);
    if (const JsonNode o = value.get("origin"); !o.isEmpty()) readVec(o, origin);
    // Old axes go even when the record has none, as they would describe the earlier vertices. An
    // empty record returned above and leaves them alone.
    axes.clear();
    if (const JsonNode g = value.get("grid_axes"); !g.isEmpty()) {
        for (const JsonNode list : g.elements()) {
            std::vector<float>& axis = axes.emplace_back();
            axis.reserve(list.size());
            for (const JsonNode e : list.elements()) {
                float f = std::numeric_limits<float>::quiet_NaN();
                (void)e.readFloat(f);
                axis.push_back(f);
            }
        }
    }
    // The indices are taken as written, not shifted by the vertices already held, so a record's
    // triangles come out right only when it is read into an empty mesh.
    const auto idx = value.get("indices").elements();
    indices.reserve(indices.size() + idx.size());
    for (const JsonNode e : idx) {
        std::uint16_t i = 0;
        (void)e.readUshort(i);
        indices.push_back(i);
    }
}

}  // namespace sv
