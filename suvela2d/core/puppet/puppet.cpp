#include "suvela2d/core/puppet/puppet.hpp"

#include "suvela2d/core/texture.hpp"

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

Node* Puppet::findNode(Node& from, std::uint32_t uuid) {
    if (from.uuid() == uuid) return &from;
    for (const auto& child : from.children())
        if (Node* found = findNode(*child, uuid)) return found;
    return nullptr;
}

std::int64_t Puppet::getTextureSlotIndexFor(const Texture* texture) const {
    for (std::size_t i = 0; i < textureSlots.size(); ++i)
        if (textureSlots[i].get() == texture) return static_cast<std::int64_t>(i);
    return -1;
}

}  // namespace sv
