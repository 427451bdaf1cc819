// Per-vertex offsets that move the vertices of a drawable mesh. Parameter
// bindings keep one per keypoint and blend them with svmath::lerp and
// svmath::cubic through the operators below; the drawable's deformation
// stack sums the blended results every frame.
#pragma once

#include <span>
#include <vector>

#include "bind/exception.hpp"
#include "suvela2d/fmt/json.hpp"
#include "svmath/linalg.hpp"

namespace sv {

class Deformation {
public:
    std::vector<svmath::vec2> vertexDeltas;  // one per mesh vertex, local space

    Deformation() = default;
    explicit Deformation(std::vector<svmath::vec2> deltas) : vertexDeltas(std::move(deltas)) {}

    // vertexDeltas becomes a copy of the list.
    void update(std::span<const svmath::vec2> deltas) { vertexDeltas.assign(deltas.begin(), deltas.end()); }

    // [[x,y],...].
    void serialize(JsonWriter& writer) const;
    // Appends every element as a vec2 (elements that do not parse stay NaN);
    // an absent or empty value adds nothing. Never fails.
    JsonResult deserializeFromJson(const JsonNode& value);

    bool operator==(const Deformation&) const = default;
};

// Each builds a new deformation of the deformation operand's length and
// leaves the operands unchanged. + and - need operands of the same length and
// throw bind::Exception("Mismatched lengths") otherwise.
Deformation operator*(const Deformation& d, const svmath::vec2& v);
Deformation operator*(const Deformation& d, float f);
Deformation operator*(double f, const Deformation& d);
Deformation operator*(int n, const Deformation& d);
Deformation operator+(const Deformation& a, const Deformation& b);
Deformation operator-(const Deformation& a, const Deformation& b);

}  // namespace sv
