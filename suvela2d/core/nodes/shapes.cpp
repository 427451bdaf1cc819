/*
 * Turns each drawable's shape keys into one list of vertex offsets per update: update sizes the
 * list to the longest key, and blend fills it by the selector's distance from each key point.
 */
#include "suvela2d/core/nodes/shapes.hpp"

#include <cmath>

#include "suvela2d/core/nodes/registry.hpp"

namespace sv {

using svmath::vec2;

void Shapes::blend(std::span<const ShapeNode> keys, vec2 selector, std::span<vec2> out) {
    for (vec2& v : out) v = vec2(0.0f, 0.0f);
    if (keys.empty()) return;
    thread_local std::vector<float> weights;
    weights.resize(keys.size());
    float sum = 0.0f;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const double dx = static_cast<double>(keys[i].keyPoint.x) - static_cast<double>(selector.x);
        const double dy = static_cast<double>(keys[i].keyPoint.y) - static_cast<double>(selector.y);
        const auto d = static_cast<float>(std::sqrt(dx * dx + dy * dy));
        weights[i] = 1.5f - d / 1.5f;
        sum += weights[i];
    }
    // Keys at distances 0 and 1.5 weigh 1.5 and 0.5; the sum of 2 exceeds 1, so they become 0.75
    // and 0.25. A key farther away than 2.25 weighs less than 0 and pushes its offsets the
    // opposite way.
    if (sum > 1.0f)
        for (float& w : weights) w /= static_cast<float>(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::size_t n = std::min(keys[i].keyOffsets.size(), out.size());
        for (std::size_t j = 0; j < n; ++j) out[j] += keys[i].keyOffsets[j] * weights[i];
    }
}

void Shapes::update() {
    for (const auto& [drawable, keys] : shapeKeys) {
        std::size_t reach = 0;
        for (const ShapeNode& k : keys) reach = std::max(reach, k.keyOffsets.size());
        std::vector<vec2>& out = shapeOffsets_[drawable];
        out.resize(reach);
        blend(keys, selectorPoint, out);
    }
    Node::update();
}

void svInitShapes() { svRegisterNodeType<Shapes>(); }

}  // namespace sv
