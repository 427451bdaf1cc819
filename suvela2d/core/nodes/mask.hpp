#pragma once
// Mask (type "Mask"): a drawable that never shows colour. It only writes its
// shape into the stencil buffer when a part or composite it masks draws.
// Its deformation is not applied: it draws its undeformed mesh, placed by
// camera * puppet transform * its world matrix (or matrix override), the
// matrix parts use for their own mask pass.

#include <string_view>

#include "suvela2d/core/nodes/drawable.hpp"

namespace sv {

class Mask : public Drawable {
public:
    static constexpr std::string_view kTypeName = "Mask";

    using Drawable::Drawable;
    std::string_view typeId() const override { return kTypeName; }

    // The children, when enabled; the mask itself shows nothing.
    void draw() override;
    // Writes 1 (0 for a dodge mask) into the stencil wherever its triangles
    // cover; colour writes are off meanwhile.
    void renderMask(bool dodge) override;
    void drawOneDirect(bool) override { drawSelf(); }
    // The mesh drawn with the mask program (opaque black).
    void drawSelf();
};

// Registers "Mask" and builds the mask program.
void svInitMask();

}  // namespace sv
