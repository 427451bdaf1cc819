// One loaded character: the tree of nodes under its root, and (as the class
// grows) its parameters, automations, animations, drivers and texture slots.
//
// THIS IS WHERE THE PUPPET CLASS GROWS. It holds so far only what the node
// tree needs from its puppet: the hidden top node (anchorNode) that carries
// the puppet reference, the root below it, and rescanNodes, which the tree
// calls whenever a node enters or leaves a puppet's tree.
#pragma once

#include <cstdint>
#include <memory>

#include "suvela2d/core/nodes/node.hpp"

namespace sv {

class Puppet {
public:
    // anchorNode = a top node holding this puppet; root = a node named "Root"
    // with a fresh id below it. No scan is done.
    Puppet();
    Puppet(const Puppet&) = delete;
    Puppet& operator=(const Puppet&) = delete;
    virtual ~Puppet();

    // Placement of the whole puppet (translation, rotation, scale); the
    // drawables draw with its matrix between the camera's and their own.
    Transform transform;

    // The root of the node tree (written and read as "nodes"); null only when
    // someone took it out of the tree.
    Node* root() const noexcept { return root_; }
    // The hidden top node: the root's parent; never drawn, never written.
    Node& anchorNode() const noexcept { return *anchorNode_; }

    // Rebuilds what the puppet derives from its tree. Called by the node tree
    // whenever a node is inserted into or removed from it.
    void rescanNodes();
    // How many scans have run (the derived collections' generation).
    std::uint64_t scanCount() const noexcept { return scanCount_; }

private:
    std::unique_ptr<Node> anchorNode_;
    Node* root_ = nullptr;
    std::uint64_t scanCount_ = 0;
};

}  // namespace sv
