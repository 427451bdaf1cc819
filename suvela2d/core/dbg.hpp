#pragma once
// Debug drawing: one-colour lines and round points in puppet space, for
// showing the structure of a puppet (node axes and bounds, mesh edges and
// vertices, drawable bounds, physics pendulums). Upload a point list with
// svDbgSetBuffer, then draw it as lines or points in a colour with a
// transform; the camera matrix is applied on top. Nothing of the per-frame
// puppet drawing calls these. Needs initRenderer (svInitDebug) to have run.

#include <cstdint>
#include <span>

#include "svmath/linalg.hpp"

namespace sv {

// Builds the two programs, the vertex array and its two buffers.
void svInitDebug();

// Uploads the points with the indices 0, 1, ..., n - 1 and one more 0.
void svDbgSetBuffer(std::span<const svmath::vec3> points);
// Uploads the points and the given indices.
void svDbgSetBuffer(std::span<const svmath::vec3> points, std::span<const std::uint16_t> indices);
// Draws from buffers the caller owns (positions: three floats per vertex).
void svDbgSetBuffer(std::uint32_t vertexBuffer, std::uint32_t indexBuffer, std::int32_t indexCount);
inline void svUpdateDbgVerts(std::span<const svmath::vec3> points) { svDbgSetBuffer(points); }
inline void svUpdateDbgVerts(std::span<const svmath::vec3> points, std::span<const std::uint16_t> indices) {
    svDbgSetBuffer(points, indices);
}

void svDbgPointsSize(float size);
// Widths above 1 are not available in a forward-compatible context: there
// the width is 1. Non-positive widths are ignored.
void svDbgLineWidth(float width);

// Draw the uploaded indices as round points / as line segments (index
// pairs), in `color` with camera matrix * transform. Each leaves the blend
// function at (GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE).
void svDbgDrawPoints(svmath::vec4 color, const svmath::mat4& transform);
void svDbgDrawLines(svmath::vec4 color, const svmath::mat4& transform);

// Draws the rectangle (left, top, right, bottom) as four segments, line
// width 3, grey, identity transform; then line width 1 (bounds of nodes and
// drawables).
void svcDbgDrawRectangle(svmath::vec4 bounds);

// The number of indices the next draw uses (0 before any upload).
std::int32_t svDbgIndexCount();

}  // namespace sv
