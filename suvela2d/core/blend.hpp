#pragma once
// Blend modes of parts and composites, the GL state that realises each, the
// probe of the advanced-blend extension, and mask bindings.
//
// Callers: a part in an advanced mode with the extension present draws its
// albedo with svSetBlendMode(mode, false), issues svBlendModeBarrier(mode),
// then its emissive and bump outputs with svSetBlendMode(mode, true); in
// every other case a part draws all outputs in one pass with the legacy
// table; a composite always uses the legacy table. The draws restore the
// equation to GL_FUNC_ADD afterwards. GL_BLEND itself is switched by the
// scene calls. Note that an advanced equation only draws into one colour
// buffer: set the draw buffers to attachment 0 alone around such a draw.

#include <cstdint>

#include "suvela2d/fmt/enums.hpp"
#include "suvela2d/fmt/json.hpp"

namespace sv {

class Drawable;

// The advanced equation of each mode (GL_KHR_blend_equation_advanced), or 0
// for the modes that have none.
std::uint32_t svAdvancedBlendEquation(BlendMode mode);

// Start-up probe: records whether the context offers
// GL_KHR_blend_equation_advanced and its _coherent form, and enables
// coherent blending when offered. Later calls can only add what is offered.
void svInitBlending();

// Whether the probe (or the override below) found each extension.
bool svAdvancedBlending();
bool svAdvancedBlendingCoherent();

// For tests: replaces what the probe found, e.g. to force the legacy
// equations on a driver that has the extension, or the barrier path on one
// whose blending is coherent. Enables or disables GL_BLEND_ADVANCED_COHERENT_KHR
// to match when the context has the coherent extension.
void svOverrideBlendingSupport(bool advanced, bool coherent);

// One equation and one factor set per mode from the legacy table; values
// outside the enumeration blend like Normal.
void svSetBlendModeLegacy(BlendMode mode);
// The advanced equation alone (factors untouched) when the extension is
// present, legacyOnly is false and the mode is advanced; else the legacy table.
void svSetBlendMode(BlendMode mode, bool legacyOnly);
// Whether a part in this mode draws in two stages: the advanced modes (and
// values outside the enumeration) when the extension is present.
bool svUseMultistageBlending(BlendMode mode);
// Whether the extension is present and the mode advanced.
bool svIsAdvancedBlendMode(BlendMode mode);
// glBlendBarrierKHR between two dependent draws of an advanced mode, when the
// extension is present without its coherent form; nothing otherwise.
void svBlendModeBarrier(BlendMode mode);

// A drawable acting as a mask of a part or composite.
struct MaskBinding {
    std::uint32_t maskSrcUUID = 0;             // JSON "source"
    MaskingMode mode = MaskingMode::Mask;      // JSON "mode"
    Drawable* maskSrc = nullptr;               // resolved by the owner's finalize; never stored

    // {"source": uuid, "mode": "<member name>"}.
    void serialize(JsonWriter& writer) const;
    // Members in any order, unknown ones skipped; both required; a member
    // met twice fails.
    [[nodiscard]] JsonResult deserializeFromJson(const JsonNode& value);
};

}  // namespace sv
