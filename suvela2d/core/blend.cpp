/*
 * Translates a blend mode into OpenGL state, choosing between a fixed table of equations and
 * factors and the single equations of the advanced-blend extension. Three file-wide flags steer
 * the choice; svInitBlending sets them from the current context and svOverrideBlendingSupport can
 * replace the first two. Both tables are indexed by the mode's numeric value, and a mode with no
 * advanced equation falls back to the legacy one. The end of the file reads and writes mask
 * bindings as JSON.
 */
#include "suvela2d/core/blend.hpp"

#include <array>

#include "bind/gl.hpp"
#include "suvela2d/core/glext.hpp"

namespace sv {

namespace {

constexpr GLenum kBlendAdvancedCoherent = 0x9285;  // GL_BLEND_ADVANCED_COHERENT_KHR

bool advanced_ = false;
bool coherent_ = false;
// Kept apart from coherent_ so that an override never makes applyCoherentState toggle a capability
// the context lacks, which would raise a GL error.
bool contextHasCoherent_ = false;  // what the context offers, whatever the override says

// The legacy table: one equation pair and one factor set per mode.
struct LegacyBlend {
    GLenum colorEquation, alphaEquation;
    GLenum srcColor, dstColor, srcAlpha, dstAlpha;
};

// Uses the same equation and factors for colour and alpha; rows that need them to differ are
// written out in full.
constexpr LegacyBlend plain(GLenum equation, GLenum src, GLenum dst) { return {equation, equation, src, dst, src, dst}; }

// Rows must stay in the order of the BlendMode values, and the array's size is also the limit
// isMember tests. Normal expects colour already multiplied by alpha: a source of 0.5 with alpha
// 0.5 over 1.0 gives 0.5 + 1.0 × 0.5 = 1.0. Overlay, Darken, ColorBurn, HardLight, SoftLight and
// Difference carry the same row as Normal, so without the extension they look like it.
constexpr std::array<LegacyBlend, 19> kLegacy = {{
    plain(GL_FUNC_ADD, GL_ONE, GL_ONE_MINUS_SRC_ALPHA),                                          // Normal
    plain(GL_FUNC_ADD, GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA),                                    // Multiply
    plain(GL_FUNC_ADD, GL_ONE, GL_ONE_MINUS_SRC_COLOR),                                          // Screen
    plain(GL_FUNC_ADD, GL_ONE, GL_ONE_MINUS_SRC_ALPHA),                                          // Overlay
    plain(GL_FUNC_ADD, GL_ONE, GL_ONE_MINUS_SRC_ALPHA),                                          // Darken
    plain(GL_MAX, GL_ONE, GL_ONE),                                                               // Lighten
    plain(GL_FUNC_ADD, GL_DST_COLOR, GL_ONE),                                                    // ColorDodge
    {GL_FUNC_ADD, GL_FUNC_ADD, GL_ONE, GL_ONE_MINUS_SRC_COLOR, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},  // LinearDodge
    {GL_FUNC_ADD, GL_FUNC_ADD, GL_ONE, GL_ONE, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},                  // AddGlow
    plain(GL_FUNC_ADD, GL_ONE, GL_ONE_MINUS_SRC_ALPHA),                                          // ColorBurn
    plain(GL_FUNC_ADD, GL_ONE, GL_ONE_MINUS_SRC_ALPHA),                                          // HardLight
    plain(GL_FUNC_ADD, GL_ONE, GL_ONE_MINUS_SRC_ALPHA),                                          // SoftLight
    plain(GL_FUNC_ADD, GL_ONE, GL_ONE_MINUS_SRC_ALPHA),                                          // Difference
    {GL_FUNC_ADD, GL_FUNC_ADD, GL_ONE_MINUS_DST_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_ONE, GL_ONE},  // Exclusion
    {GL_FUNC_REVERSE_SUBTRACT, GL_FUNC_ADD, GL_ONE_MINUS_DST_COLOR, GL_ONE, GL_ONE_MINUS_DST_COLOR,
     GL_ONE},                                                                                    // Subtract
    plain(GL_FUNC_ADD, GL_ONE_MINUS_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA),                          // Inverse
    plain(GL_FUNC_ADD, GL_ZERO, GL_SRC_ALPHA),                                                   // DestinationIn
    plain(GL_FUNC_ADD, GL_DST_ALPHA, GL_ONE_MINUS_SRC_ALPHA),                                    // ClipToLower
    plain(GL_FUNC_ADD, GL_ZERO, GL_ONE_MINUS_SRC_ALPHA),                                         // SliceFromLower
}};

// Same order and length as kLegacy, so a new mode needs an entry in both. A 0 marks a mode that
// has no equation here and goes through the legacy table.
constexpr std::array<std::uint32_t, 19> kAdvanced = {
    0,       // Normal
    0x9294,  // Multiply: GL_MULTIPLY_KHR
    0x9295,  // Screen: GL_SCREEN_KHR
    0x9296,  // Overlay: GL_OVERLAY_KHR
    0x9297,  // Darken: GL_DARKEN_KHR
    0x9298,  // Lighten: GL_LIGHTEN_KHR
    0x9299,  // ColorDodge: GL_COLORDODGE_KHR
    0,       // LinearDodge
    0,       // AddGlow
    0x929A,  // ColorBurn: GL_COLORBURN_KHR
    0x929B,  // HardLight: GL_HARDLIGHT_KHR
    0x929C,  // SoftLight: GL_SOFTLIGHT_KHR
    0x929E,  // Difference: GL_DIFFERENCE_KHR
    0x92A0,  // Exclusion: GL_EXCLUSION_KHR
    0, 0, 0, 0, 0,
};

// Going through an unsigned type turns a negative value into a very large index, so the single
// comparison in isMember rejects it too.
std::size_t indexOf(BlendMode mode) { return static_cast<std::size_t>(static_cast<std::uint32_t>(mode)); }

bool isMember(BlendMode mode) { return indexOf(mode) < kLegacy.size(); }

// The advanced modes; values outside the enumeration count as advanced for
// the two-stage decision only.
bool hasAdvancedEquation(BlendMode mode) { return isMember(mode) && kAdvanced[indexOf(mode)] != 0; }

void applyCoherentState() {
    if (!contextHasCoherent_) return;
    if (coherent_)
        glEnable(kBlendAdvancedCoherent);
    else
        glDisable(kBlendAdvancedCoherent);
}

}  // namespace

std::uint32_t svAdvancedBlendEquation(BlendMode mode) { return isMember(mode) ? kAdvanced[indexOf(mode)] : 0; }

void svInitBlending() {
    if (svcContextOffers("GL_KHR_blend_equation_advanced")) advanced_ = true;
    if (svcContextOffers("GL_KHR_blend_equation_advanced_coherent")) {
        coherent_ = true;
        contextHasCoherent_ = true;
    }
    if (coherent_) glEnable(kBlendAdvancedCoherent);
}

bool svAdvancedBlending() { return advanced_; }
bool svAdvancedBlendingCoherent() { return coherent_; }

void svOverrideBlendingSupport(bool advanced, bool coherent) {
    advanced_ = advanced;
    coherent_ = coherent;
    applyCoherentState();
}

void svSetBlendModeLegacy(BlendMode mode) {
    // Row 0 is Normal, the fallback that keeps an unknown mode from reading past the table.
    const LegacyBlend& b = kLegacy[isMember(mode) ? indexOf(mode) : 0];
    // The separate forms are needed only where colour and alpha differ, as in Subtract, which
    // reverse-subtracts colour but adds alpha.
    if (b.colorEquation == b.alphaEquation)
        glBlendEquation(b.colorEquation);
    else
        glBlendEquationSeparate(b.colorEquation, b.alphaEquation);
    if (b.srcColor == b.srcAlpha && b.dstColor == b.dstAlpha)
        glBlendFunc(b.srcColor, b.dstColor);
    else
        glBlendFuncSeparate(b.srcColor, b.dstColor, b.srcAlpha, b.dstAlpha);
}

void svSetBlendMode(BlendMode mode, bool legacyOnly) {
    // Advanced equations ignore the blend factors, so whatever an earlier draw left there does no
    // harm. They must be set with glBlendEquation, as the separate form does not accept them.
    if (advanced_ && !legacyOnly && hasAdvancedEquation(mode))
        glBlendEquation(kAdvanced[indexOf(mode)]);
    else
        svSetBlendModeLegacy(mode);
}

bool svUseMultistageBlending(BlendMode mode) {
    // A member without an advanced equation, such as Normal or AddGlow, never needs two stages. An
    // unknown value passes this test and follows advanced_, although svSetBlendMode will still
    // draw it with the Normal row.
    if (isMember(mode) && !hasAdvancedEquation(mode)) return false;
    return advanced_;
}

bool svIsAdvancedBlendMode(BlendMode mode) { return advanced_ && hasAdvancedEquation(mode); }

void svBlendModeBarrier(BlendMode mode) {
    // Without coherent blending, overlapping advanced draws have undefined results unless a
    // barrier separates them. The entry point is tested as well, because an override can set
    // advanced_ on a context that never supplied it.
    if (advanced_ && !coherent_ && hasAdvancedEquation(mode) && glBlendBarrierKHR) glBlendBarrierKHR();
}

// --- MaskBinding -----------------------------------------------------------------

void MaskBinding::serialize(JsonWriter& writer) const {
    writer.beginObject();
    writer.key("source");
    writer.putUnsigned(maskSrcUUID);
    writer.key("mode");
    writeEnum(writer, mode);
    writer.endObject();
}

JsonResult MaskBinding::deserializeFromJson(const JsonNode& value) {
    // The position in this table is the field number handed to the lambda below, so reordering the
    // rows means changing its test for 0.
    static constexpr JsonField fields[] = {
        {"source", "maskSrcUUID", true},
        {"mode", "mode", true},
    };
    // Unlike the automation records, a failure here is returned to the caller instead of being
    // ignored.
    return readRecord(value, "MaskBinding", fields, [this](std::size_t field, const JsonNode& v) -> JsonResult {
        if (field == 0) return readJson(v, maskSrcUUID);
        return readJson(v, mode);
    });
}

}  // namespace sv
