// MeshGroup: a drawable that shows nothing itself; its mesh is a deformation
// lattice for the nodes below it.
//
// THIS IS WHERE THE MESH GROUP GROWS. So far it declares what the puppet
// calls (Puppet::applyDeformToChildren); the class stays abstract until the
// lattice is written.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "suvela2d/core/nodes/drawable.hpp"

namespace sv {

class Parameter;

class MeshGroup : public Drawable {
public:
    static constexpr std::string_view kTypeName = "MeshGroup";
    using Drawable::Drawable;
    std::string_view typeId() const override { return kTypeName; }
    bool isMeshGroup() const noexcept override { return true; }

    // Bakes the group's parameter-driven deformation into its children's
    // bindings.
    virtual void applyDeformToChildren(const std::vector<std::shared_ptr<Parameter>>& parameters) = 0;
};

}  // namespace sv
