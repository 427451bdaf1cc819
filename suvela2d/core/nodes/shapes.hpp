// A node that holds shape keys for drawables: per drawable a list of keys,
// each a point in the plane with one offset per vertex, weighed by their
// distance from one selector point. Its record is the plain node record with
// "type" "Shapes"; the keys and the selector are not stored.
#pragma once

#include <span>
#include <unordered_map>
#include <vector>

#include "suvela2d/core/nodes/node.hpp"

namespace sv {

class Drawable;

struct ShapeNode {
    svmath::vec2 keyPoint;                  // NaN until set
    std::vector<svmath::vec2> keyOffsets;   // one per vertex of the drawable, in vertex order
};

class Shapes : public Node {
public:
    static constexpr std::string_view kTypeName = "Shapes";

    std::unordered_map<const Drawable*, std::vector<ShapeNode>> shapeKeys;
    svmath::vec2 selectorPoint;  // NaN until set

    using Node::Node;
    std::string_view typeId() const override { return kTypeName; }

    // Blends every drawable's keys into shapeOffsets, then runs the plain node
    // step (filters, children).
    void update() override;

    // The blended offsets of each drawable from the last update: one per
    // vertex that a key reaches (the drawable's further vertices get none).
    const std::unordered_map<const Drawable*, std::vector<svmath::vec2>>& shapeOffsets() const noexcept {
        return shapeOffsets_;
    }

    // The blend of one drawable's keys: key i weighs wi = 1.5 - d / 1.5, d
    // its distance from the selector (in double, rounded to float); when the
    // weights sum to more than 1 each is divided by the number of keys; out
    // (zeroed first) receives offset j of key i times wi for every j that
    // fits.
    static void blend(std::span<const ShapeNode> keys, svmath::vec2 selector, std::span<svmath::vec2> out);

private:
    std::unordered_map<const Drawable*, std::vector<svmath::vec2>> shapeOffsets_;
};

// Registers "Shapes" (every thread does so on its registry's first use).
void svInitShapes();

}  // namespace sv
