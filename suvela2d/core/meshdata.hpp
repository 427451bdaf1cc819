// The triangle mesh of a drawable node: positions, texture coordinates,
// triangle indices, the mesh origin and, for a mesh made as a regular grid,
// the grid's row and column coordinates; and its JSON record (a drawable's
// "mesh").
#pragma once

#include <cstdint>
#include <vector>

#include "suvela2d/fmt/json.hpp"
#include "svmath/linalg.hpp"

namespace sv {

class MeshData {
public:
    // Indices are 16-bit: a mesh addresses at most this many vertices.
    static constexpr std::size_t kMaxVertices = 65536;

    std::vector<svmath::vec2> vertices;  // local space, pixels
    std::vector<svmath::vec2> uvs;       // one per vertex when present
    std::vector<std::uint16_t> indices;  // every three form a triangle
    svmath::vec2 origin{0.0f, 0.0f};     // subtracted from every vertex when drawn
    // Grid description: axes[0] the y of every row, axes[1] the x of every
    // column; empty for a mesh that is not a grid.
    std::vector<std::vector<float>> axes;

    // A copy is always independent of its source (copy() is the same as a copy).
    MeshData copy() const { return *this; }

    void add(const svmath::vec2& vertex, const svmath::vec2& uv);
    void clearConnections() { indices.clear(); }
    void connect(std::uint16_t a, std::uint16_t b);
    // The first vertex equal to the value (both elements exactly), -1 when none.
    std::int32_t find(const svmath::vec2& vertex) const;
    // The index list is not empty and holds whole triangles.
    bool isReady() const { return !indices.empty() && indices.size() % 3 == 0; }
    bool canTriangulate() const { return isReady(); }
    // Swaps the last two corners of every triangle that winds clockwise in a
    // y-up frame (negative cross product), so that all wind the same way.
    void fixWinding();
    // How often the first vertex equal to the point is used by the index list
    // (0 when no vertex matches); how often an index is used.
    std::int32_t connectionsAtPoint(const svmath::vec2& point) const;
    std::int32_t connectionsAtPoint(std::uint16_t index) const;

    // A regular grid of (cuts.x + 1) by (cuts.y + 1) vertices over `size`
    // (cuts below 2 count as 2), with uvs spread over uvBounds and the quads'
    // diagonals pointing away from the centre; axes hold the grid. Throws
    // bind::Exception when the grid would need more than kMaxVertices vertices.
    static MeshData createQuadMesh(svmath::vec2i size, svmath::vec4 uvBounds, svmath::vec2i cuts,
                                   svmath::vec2i origin);

    // Two axis lists of more than 2 entries each.
    bool isGrid() const;
    // Empties the axis lists when they no longer describe the vertices; true
    // when it did.
    bool clearGridIsDirty();
    // Rebuilds vertices, uvs and indices from the axes; false (nothing
    // changed) when an axis has fewer than 2 entries or the grid would need
    // more than kMaxVertices vertices.
    bool regenerateGrid();

    // Prints the three list lengths on standard output.
    void dbg() const;

    // {"verts":[x0,y0,...],"uvs":[...] when there are uvs,"indices":[...],
    //  "origin":[x,y],"grid_axes":[[...],[...]] for a grid}.
    void serialize(JsonWriter& writer) const;
    // Appends what it finds (an absent value reads nothing); an element that
    // does not parse keeps its unset value (NaN, index 0); an odd trailing
    // number of "verts" or "uvs" is dropped. Never fails.
    void deserializeFromJson(const JsonNode& value);

    bool operator==(const MeshData&) const = default;
};

}  // namespace sv
