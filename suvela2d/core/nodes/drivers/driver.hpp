// Drivers: nodes of the puppet tree that compute parameter values every frame
// instead of having them set from outside (the SimplePhysics pendulum). The
// puppet finds them when it scans its tree, leaves the parameters they drive
// out of its own parameter pass, and calls updateDriver after the other
// parameters and the node transforms have been updated.
//
// The one driver type is SimplePhysics (simplephysics.hpp).
#pragma once

#include <vector>

#include "suvela2d/core/nodes/node.hpp"

namespace sv {

class Parameter;
class ReferenceIndex;

class Driver : public Node {
public:
    using Node::Node;

    // The parameters the driver writes (non-owning; they live in the puppet).
    virtual std::vector<Parameter*> getAffectedParameters() const { return {}; }
    // Re-resolves the parameters it writes after the puppet changed
    // (ReferenceIndex's rule); the puppet does so before reading
    // getAffectedParameters in a scan.
    virtual void relink(const ReferenceIndex&) {}
    // The frame's work: push the output into the parameter and update it.
    virtual void updateDriver() = 0;
    // Restarts the driver's state.
    virtual void reset() = 0;
    virtual void drawDebug() {}

    // Whether a parameter with that parameter's uuid is driven.
    bool affectsParameter(const Parameter& parameter) const;
};

}  // namespace sv
