#include "suvela2d/core/automation/phys.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "suvela2d/suvela2d.hpp"
#include "svmath/math.hpp"

namespace sv {

using svmath::vec2;

namespace {
// The longest frame the chain integrates, as for the physics driver.
constexpr double kMaxDelta = 10.0;
}  // namespace

void VerletNode::serialize(JsonWriter& w) const {
    w.beginObject();
    w.key("distance");
    w.putFloat(distance);
    w.key("position");
    writeVec(w, position);
    w.key("old_position");
    writeVec(w, oldPosition);
    w.endObject();
}

JsonResult VerletNode::deserializeFromJson(const JsonNode& value) {
    if (const JsonNode n = value.get("distance"); !n.isEmpty()) (void)n.readFloat(distance);
    readVec(value.get("position"), position);
    readVec(value.get("old_position"), oldPosition);
    return std::nullopt;
}

void PhysicsAutomation::bind(const AutomationBinding& binding) {
    Automation::bind(binding);
    nodes.emplace_back(vec2(0.0f, 1.0f));
}

void PhysicsAutomation::onUpdate() {
    // Only the first binding has to be usable, since its value anchors the chain. A later unusable
    // one still has a moving node, but addAxisOffset drops its result.
    if (bindings.size() < 2 || !bindings[0].usable()) return;
    // A list that lost its pairing (edited by hand) pairs again before running.
    nodes.resize(bindings.size(), VerletNode(vec2(0.0f, 1.0f)));
    for (std::size_t i = 0; i < bindings.size(); ++i) simulate(i, bindings[i]);
    // Correcting one pair disturbs its neighbour, so the pass is repeated; three bindings give 10
    // passes.
    for (std::size_t k = 0; k < 2 * bindings.size() + 4; ++k) constrain();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        VerletNode& n = nodes[i];
        // The limited x is stored back in the node, so the next frame's displacement starts from
        // it.
        n.position.x = svmath::clamp(n.position.x, bindings[i].range.x, bindings[i].range.y);
        bindings[i].addAxisOffset(n.position.x);
    }
}

void PhysicsAutomation::simulate(std::size_t index, AutomationBinding&) {
    VerletNode& n = nodes[index];
    const vec2 old = n.position;
    const double dt = std::min(deltaTime(), kMaxDelta);
    const auto g2 = static_cast<float>(dt * dt);
    n.position = (n.position - n.oldPosition) + (vec2(0.0f, gravity) * g2) * bounciness;
    n.oldPosition = old;
}

void PhysicsAutomation::constrain() {
    if (nodes.size() == 1 || nodes.empty() || bindings.empty()) return;
    // Pinned again on each pass, because the loop below moves node 0 by half of its pair's
    // correction.
    nodes[0].position = vec2(bindings[0].getAxisValue(), 0.0f);
    for (std::size_t i = 1; i < nodes.size(); ++i) {
        VerletNode& a = nodes[i - 1];
        VerletNode& b = nodes[i];
        const vec2 diff = a.position - b.position;
        const float d = svmath::distance(a.position, b.position);
        // Each end takes half the error: with rest distance 1 and d = 2, f is -0.25, so both
        // points move 0.5 towards each other. Coincident points give 0, which avoids dividing by
        // zero.
        const float f = d > 0.0f ? ((b.distance - d) / d) * 0.5f : 0.0f;
        a.position += diff * f;
        b.position -= diff * f;
        b.position.y = svmath::clamp(b.position.y, a.position.y, std::numeric_limits<float>::max());
    }
}

void PhysicsAutomation::serializeSelf(JsonWriter& w) const {
    w.key("nodes");
    writeList(w, nodes);
    w.key("damping");
    w.putFloat(damping);
    w.key("bounciness");
    w.putFloat(bounciness);
    w.key("gravity");
    w.putFloat(gravity);
}

void PhysicsAutomation::deserializeSelf(const JsonNode& value) {
    if (bindings.size() > kMaxBindings)
        throw JsonException("Physics automation '" + name + "' has " + std::to_string(bindings.size()) +
                            " bindings; at most " + std::to_string(kMaxBindings) + " are allowed");
    if (const JsonNode n = value.get("nodes"); !n.isEmpty()) (void)readList(n, nodes);
    for (const char* key : {"damping", "bounciness", "gravity"}) {
        const JsonNode n = value.get(key);
        if (n.isEmpty()) continue;
        float& field = key[0] == 'd' ? damping : key[0] == 'b' ? bounciness : gravity;
        (void)n.readFloat(field);
    }
    nodes.resize(bindings.size(), VerletNode(vec2(0.0f, 1.0f)));
}

}  // namespace sv
