/*
 * Pins down a triangle mesh with 16-bit indices: how edges are recorded and counted, how winding
 * is corrected, how grids are built, and what the JSON record holds. The cases build a mesh by
 * hand or with createQuadMesh, run an operation and compare the result with literal values. The
 * axes tie the grid cases together: createQuadMesh fills them, regenerateGrid turns them back into
 * vertices, and clearGridIsDirty empties them once the vertices no longer match.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bind/exception.hpp"
#include "suvela2d/core/meshdata.hpp"
#include "suvela2d/fmt/json_test_support.hpp"

namespace {

using sv::MeshData;
using svmath::vec2;

// Leaves the index list empty, so a test that needs connectivity fills it itself. Taken as 0, 1, 2
// the corners run counter-clockwise with y up.
MeshData triangle() {
    MeshData m;
    m.add(vec2(0, 0), vec2(0, 0));
    m.add(vec2(10, 0), vec2(1, 0));
    m.add(vec2(0, 10), vec2(0, 1));
    return m;
}

// Does no bounds check: 3 * t + 2 must be below the index count, which is why the caller asserts
// the size first.
std::vector<std::uint16_t> triangleOf(const MeshData& m, std::size_t t) {
    return {m.indices[3 * t], m.indices[3 * t + 1], m.indices[3 * t + 2]};
}

TEST(MeshData, ReadyOnlyForWholeTriangles) {
    for (std::size_t n : {0, 1, 2, 3, 4, 5, 6}) {
        MeshData m;
        m.indices.assign(n, 0);
        // Zero is a multiple of three too, but an empty index list must not count as ready.
        EXPECT_EQ(m.isReady(), n == 3 || n == 6) << n;
        EXPECT_EQ(m.canTriangulate(), m.isReady());
    }
}

TEST(MeshData, FindAndConnections) {
    MeshData m = triangle();
    m.connect(0, 1);
    m.connect(1, 2);
    m.connect(2, 0);
    EXPECT_EQ(m.find(vec2(10, 0)), 1);
    // A miss of 0.001 already gives -1, so find does not snap to a nearby vertex.
    EXPECT_EQ(m.find(vec2(10, 0.001f)), -1);
    EXPECT_EQ(m.connectionsAtPoint(vec2(0, 0)), 2);
    EXPECT_EQ(m.connectionsAtPoint(vec2(5, 5)), 0);
    // The typed literal selects the overload that takes an index instead of a position. Vertex 2
    // occurs in 1-2 and 2-0, hence 2.
    EXPECT_EQ(m.connectionsAtPoint(std::uint16_t{2}), 2);
    m.clearConnections();
    EXPECT_TRUE(m.indices.empty());
}

TEST(MeshData, FixWindingTurnsClockwiseTrianglesOnly) {
    MeshData m = triangle();
    m.add(vec2(10, 10), vec2(1, 1));
    m.indices = {0, 1, 2, 0, 2, 1, 0, 1, 1};  // counter-clockwise (y up), clockwise, degenerate
    m.fixWinding();
    EXPECT_EQ(m.indices, (std::vector<std::uint16_t>{0, 1, 2, 0, 1, 2, 0, 1, 1}));
    // All four indices are valid here, so only the count, which is no multiple of three, keeps the
    // clockwise 0, 2, 1 from being turned.
    m.indices = {0, 2, 1, 3};
    m.fixWinding();
    EXPECT_EQ(m.indices, (std::vector<std::uint16_t>{0, 2, 1, 3})) << "not whole triangles: unchanged";
    m.indices = {0, 2, 9};
    m.fixWinding();
    EXPECT_EQ(m.indices, (std::vector<std::uint16_t>{0, 2, 9})) << "an index past the vertices is left alone";
}

TEST(MeshData, QuadMeshRaisesCutsAndPointsDiagonalsAwayFromTheCentre) {
    // Zero cuts are raised to 2 per axis, giving 3 x 3 vertices stored row by row, so vertex 4 is
    // the centre.
    const MeshData m = MeshData::createQuadMesh({100, 100}, {0, 0, 1, 1}, {0, 0}, {0, 0});
    ASSERT_EQ(m.vertices.size(), 9u);
    EXPECT_EQ(m.vertices[0], vec2(0, 0));
    EXPECT_EQ(m.vertices[4], vec2(50, 50));
    EXPECT_EQ(m.vertices[8], vec2(100, 100));
    EXPECT_EQ(m.uvs[4], vec2(0.5f, 0.5f));
    ASSERT_EQ(m.indices.size(), 24u) << "8 triangles";
    // Quad (0, 0): A, B, D then A, D, C: the diagonal from (0, 0) to (50, 50).
    EXPECT_EQ(triangleOf(m, 0), (std::vector<std::uint16_t>{0, 1, 4}));
    EXPECT_EQ(triangleOf(m, 1), (std::vector<std::uint16_t>{0, 4, 3}));
    // Quad (1, 0): A, C, B then C, B, D: the diagonal from (50, 50) to (100, 0).
    EXPECT_EQ(triangleOf(m, 2), (std::vector<std::uint16_t>{1, 4, 2}));
    EXPECT_EQ(triangleOf(m, 3), (std::vector<std::uint16_t>{4, 2, 5}));
    ASSERT_EQ(m.axes.size(), 2u);
    EXPECT_EQ(m.axes[0], (std::vector<float>{0, 50, 100}));
    EXPECT_EQ(m.axes[1], (std::vector<float>{0, 50, 100}));
    EXPECT_TRUE(m.isGrid());
    EXPECT_TRUE(m.isReady());
}

TEST(MeshData, QuadMeshStepsInIntegersAndPairsUvSpansCrosswise) {
    // The integer step loses the remainder: three steps of 3 reach 9, not 10. The last argument is
    // subtracted from each position, so vertex 1 lands at (2, -2).
    const MeshData m = MeshData::createQuadMesh({10, 7}, {0.5f, 0.25f, 0.2f, 0.6f}, {3, 2}, {1, 2});
    ASSERT_EQ(m.vertices.size(), 12u);
    EXPECT_EQ(m.vertices[1], vec2(3 - 1, -2)) << "step 10 / 3 = 3";
    EXPECT_EQ(m.vertices[4], vec2(-1, 3 - 2)) << "step 7 / 2 = 3";
    EXPECT_FLOAT_EQ(m.uvs[1].x, 0.5f + 0.6f / 3) << "u steps by w / cuts.x";
    EXPECT_FLOAT_EQ(m.uvs[4].y, 0.25f + 0.2f / 2) << "v steps by z / cuts.y";
    // 1000 cuts per axis would need 1001 x 1001 = 1002001 vertices, far more than a 16-bit index
    // can reach.
    EXPECT_THROW((void)MeshData::createQuadMesh({10, 10}, {0, 0, 1, 1}, {1000, 1000}, {0, 0}), bind::Exception);
}

TEST(MeshData, RegenerateGridFromTheAxes) {
    MeshData m;
    // The first axis holds the y values and the second the x values; the square meshes above
    // cannot show this order.
    m.axes = {{0, 10}, {0, 20}};
    ASSERT_TRUE(m.regenerateGrid());
    EXPECT_EQ(m.vertices, (std::vector<vec2>{vec2(0, 0), vec2(20, 0), vec2(0, 10), vec2(20, 10)}));
    // Each coordinate is scaled by the other axis's span: u = 20 / 10 = 2 and v = 10 / 20 = 0.5.
    EXPECT_EQ(m.uvs, (std::vector<vec2>{vec2(0, 0), vec2(2, 0), vec2(0, 0.5f), vec2(2, 0.5f)}));
    EXPECT_EQ(m.indices.size(), 6u);
    EXPECT_FALSE(m.isGrid()) << "two entries per axis are not a grid";

    MeshData few;
    few.axes = {{0, 10}, {5}};
    EXPECT_FALSE(few.regenerateGrid());
    MeshData none;
    EXPECT_FALSE(none.regenerateGrid());
    MeshData huge;
    // 300 x 300 = 90000 vertices, while 16 bits address 65536. The refusal leaves the mesh without
    // vertices.
    huge.axes = {std::vector<float>(300, 1.0f), std::vector<float>(300, 1.0f)};
    EXPECT_FALSE(huge.regenerateGrid()) << "more vertices than 16-bit indices address";
    EXPECT_TRUE(huge.vertices.empty());
}

TEST(MeshData, GridGoesDirtyWhenTheVerticesMove) {
    MeshData m = MeshData::createQuadMesh({100, 100}, {0, 0, 1, 1}, {2, 2}, {0, 0});
    EXPECT_FALSE(m.clearGridIsDirty());
    m.vertices[4].x += 1;
    EXPECT_TRUE(m.clearGridIsDirty());
    // The outer list keeps its two entries and only their contents go. With no grid left, the next
    // call has nothing to report.
    EXPECT_TRUE(m.axes[0].empty() && m.axes[1].empty());
    EXPECT_FALSE(m.clearGridIsDirty());

    MeshData shorter = MeshData::createQuadMesh({100, 100}, {0, 0, 1, 1}, {2, 2}, {0, 0});
    shorter.vertices.pop_back();
    EXPECT_TRUE(shorter.clearGridIsDirty());
}

std::string written(const MeshData& m) {
    return svtest::written([&](sv::JsonWriter& w) { m.serialize(w); });
}

TEST(MeshData, RecordWritesUvsAndGridOnlyWhenThere) {
    MeshData m = triangle();
    m.uvs.clear();
    m.indices = {0, 1, 2};
    m.origin = vec2(5, 0.5f);
    EXPECT_EQ(written(m), R"({"verts":[0.0,0.0,10.0,0.0,0.0,10.0],"indices":[0,1,2],"origin":[5.0,0.5]})");
    // Empty lists differ in the record: vertices become [], indices become null.
    MeshData empty;
    EXPECT_EQ(written(empty), R"({"verts":[],"indices":null,"origin":[0.0,0.0]})");

    const MeshData grid = MeshData::createQuadMesh({2, 2}, {0, 0, 1, 1}, {2, 2}, {0, 0});
    const std::string text = written(grid);
    EXPECT_NE(text.find(R"("uvs":[0.0,0.0,0.5,0.0,)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"(,"grid_axes":[[0.0,1.0,2.0],[0.0,1.0,2.0]]})"), std::string::npos) << text;
}

TEST(MeshData, RecordReadsBackAndToleratesBadElements) {
    MeshData grid = MeshData::createQuadMesh({4, 4}, {0, 0, 1, 1}, {2, 2}, {1, 1});
    grid.origin = vec2(2, 3);
    const std::string text = written(grid);
    const svtest::Parsed doc(text);
    MeshData back;
    back.deserializeFromJson(doc.root());
    EXPECT_EQ(back, grid);
    EXPECT_EQ(written(back), text);

    // Numbers pair up into points, so 1, 2 and 3, true make two vertices and the 5 has no partner.
    // The single uv number makes no point at all.
    const svtest::Parsed odd(R"({"verts":[1,2,3,true,5],"uvs":[7],"indices":[1,"x",70000,2],)"
                             R"("grid_axes":[[1,"y"]]})");
    MeshData m;
    m.deserializeFromJson(odd.root());
    ASSERT_EQ(m.vertices.size(), 2u) << "the odd trailing number is dropped";
    EXPECT_EQ(m.vertices[0], vec2(1, 2));
    EXPECT_EQ(m.vertices[1].x, 3);
    EXPECT_TRUE(std::isnan(m.vertices[1].y));
    EXPECT_TRUE(m.uvs.empty());
    // Text and a number past 65535 both become index 0; 70000 is not wrapped to 4464. Keeping
    // their places stops later indices from shifting into other triangles.
    EXPECT_EQ(m.indices, (std::vector<std::uint16_t>{1, 0, 0, 2}));
    ASSERT_EQ(m.axes.size(), 1u);
    EXPECT_TRUE(std::isnan(m.axes[0][1]));
    EXPECT_EQ(m.origin, vec2(0, 0));

    MeshData untouched = triangle();
    untouched.deserializeFromJson(sv::JsonNode());
    EXPECT_EQ(untouched, triangle()) << "an absent record reads nothing";
}

}  // namespace
