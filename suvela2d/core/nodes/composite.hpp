#pragma once
// Composite (type "Composite"): groups the parts of its subtree so that they
// blend as one layer. Each frame it draws every part below it (nested
// composites' parts included) into the composite target, in descending
// depth, each with its own blend mode and masks; then it draws that target
// onto the main target as one screen-filling quad with its own blend mode
// (always the legacy equations), tint, screen tint and opacity, optionally
// clipped by its own mask bindings. A part below a disabled node is not
// drawn. Without parts nothing is drawn, not even the quad.
//
// `compositeParts` is rebuilt by scanParts, which the puppet runs whenever it
// rescans its tree.

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "suvela2d/core/nodes/part.hpp"

namespace sv {

class Composite : public Node {
public:
    static constexpr std::string_view kTypeName = "Composite";

    std::vector<Part*> compositeParts;  // non-owning; in draw order after a draw
    float offsetOpacity = 1.0f;
    svmath::vec3 offsetTint{1.0f, 1.0f, 1.0f};
    svmath::vec3 offsetScreenTint{0.0f, 0.0f, 0.0f};
    // A mesh group above acts on the parts inside, not on the composite.
    bool propagateMeshGroup = true;
    BlendMode blendMode = BlendMode::Normal;
    float opacity = 1.0f;
    float threshold = 0.5f;
    svmath::vec3 tint{1.0f, 1.0f, 1.0f};
    svmath::vec3 screenTint{0.0f, 0.0f, 0.0f};
    MaskList masks;

    using Node::Node;
    std::string_view typeId() const override { return kTypeName; }

    std::size_t maskCount() const { return masks.maskCount(); }
    std::size_t dodgeCount() const { return masks.dodgeCount(); }
    bool isMaskedBy(const Drawable* drawable) const { return masks.isMaskedBy(drawable); }
    std::int64_t getMaskIdx(const Drawable* drawable) const { return masks.indexOf(drawable); }
    std::int64_t getMaskIdx(std::uint32_t uuid) const { return masks.indexOf(uuid); }

    svmath::vec3 effectiveMultColor() const { return detail::effectiveMultColor(tint, offsetTint); }
    svmath::vec3 effectiveScreenColor() const { return detail::effectiveScreenColor(screenTint, offsetScreenTint); }
    float effectiveOpacity() const;

    // Every Part of the subtree below, depth-first in child order (a part
    // before the parts below it), descending into parts and composites.
    virtual void scanParts();
    // Sorts compositeParts by descending zSort in the IEEE total order
    // (ties keep their order).
    void selfSort();

    void beginUpdate() override;
    // Nothing when propagateMeshGroup is set; else the node's.
    void preProcess() override;
    void postProcess() override;
    // drawOne when enabled (the children are drawn through compositeParts).
    void draw() override;
    void drawOne() override;
    void finalize() override;

    // The node's names, then "tint.b|g|r", "opacity", "screenTint.b|g|r".
    bool hasParam(std::string_view key) const override;
    float getDefaultValue(std::string_view key) const override;
    bool setValue(std::string_view key, float value) override;
    float getValue(std::string_view key) const override;

    // Own keys first (each when present; "propagate_meshgroup" absent reads
    // false), then the node keys, whose result is the record's.
    JsonResult deserializeFromJson(const JsonNode& value) override;

protected:
    void serializeSelfImpl(JsonWriter& writer, bool recursive) const override;

private:
    void drawSelf();
    std::vector<std::pair<std::int32_t, Part*>> sortKeys_;  // reused by selfSort
};

// Registers "Composite", builds the composite programs and the quad. Run by
// initRenderer.
void svInitComposite();

// A key that orders floats as the IEEE 754 total order does (-NaN < -inf <
// ... < -0 < +0 < ... < +inf < +NaN) when compared as signed integers.
std::int32_t svTotalOrderKey(float value) noexcept;

}  // namespace sv
