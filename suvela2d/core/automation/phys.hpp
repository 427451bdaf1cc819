// The physics automation: a short chain of Verlet points, one per binding.
// Each frame every point falls under gravity from its last displacement, the
// chain is pulled back to its rest distances with its first point pinned to
// the first binding's parameter value, and each point's horizontal position,
// limited to its binding's range, is queued onto its binding's parameter.
//
// The chain keeps one node per binding: reading a record resizes the node
// list to the bindings (padding with nodes at (0, 1), dropping extras). It
// does nothing with fewer than two bindings or while the first binding's
// parameter is unresolved.
//
// A frame costs 2N + 4 constrain passes over the N nodes, so a record with
// more than kMaxBindings bindings is refused when read (real rigs have tens):
// a file cannot stall the frame that first shows it.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "suvela2d/core/automation/automation.hpp"
#include "svmath/linalg.hpp"

namespace sv {

struct VerletNode {
    float distance = 1.0f;     // rest distance to the previous node (JSON "distance")
    svmath::vec2 position;     // JSON "position"
    svmath::vec2 oldPosition;  // JSON "old_position"

    VerletNode() = default;
    explicit VerletNode(svmath::vec2 p) : position(p), oldPosition(p) {}

    // "distance", "position", "old_position".
    void serialize(JsonWriter& writer) const;
    // Each key when present; errors ignored.
    JsonResult deserializeFromJson(const JsonNode& value);
};

class PhysicsAutomation : public Automation {
public:
    static constexpr std::string_view kTypeName = "physics";

    std::vector<VerletNode> nodes;
    float damping = 0.05f;    // stored, not used by the motion
    float bounciness = 1.0f;  // scales the gravity term
    float gravity = 20.0f;

    static constexpr std::size_t kMaxBindings = 4096;

    explicit PhysicsAutomation(Puppet& owner) : Automation(owner, std::string(kTypeName)) {}

    void onUpdate() override;
    // Automation::bind, and a node at (0, 1) for it.
    void bind(const AutomationBinding& binding) override;
    // Node i: the last displacement plus the gravity term (the previous
    // position is not added to it; stored puppets are tuned to this step).
    virtual void simulate(std::size_t index, AutomationBinding& binding);
    // Pins node 0 to the first binding's value and pulls each pair of
    // neighbours towards their rest distance; no node rises above the one
    // before it.
    virtual void constrain();

protected:
    // "nodes", "damping", "bounciness", "gravity".
    void serializeSelf(JsonWriter& writer) const override;
    // Throws JsonException naming the automation when it has more than
    // kMaxBindings bindings.
    void deserializeSelf(const JsonNode& value) override;
};

}  // namespace sv
