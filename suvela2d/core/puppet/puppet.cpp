#include "suvela2d/core/puppet/puppet.hpp"

namespace sv {

Puppet::Puppet() : anchorNode_(std::make_unique<Node>(this)) {
    root_ = svMakeChild<Node>(*anchorNode_);
    root_->name = "Root";
}

Puppet::~Puppet() = default;

void Puppet::rescanNodes() {
    // A root taken out of the tree is no longer this puppet's (and may be gone).
    bool rootInTree = false;
    for (const auto& child : anchorNode_->children()) rootInTree = rootInTree || child.get() == root_;
    if (!rootInTree) root_ = nullptr;
    ++scanCount_;
}

}  // namespace sv
