#include "suvela2d/core/nodes/composite.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "bind/exception.hpp"
#include "bind/gl.hpp"
#include "suvela2d/core/module_state.hpp"
#include "suvela2d/core/nodes/registry.hpp"
#include "suvela2d/core/render.hpp"
#include "suvela2d/core/shader.hpp"
#include "suvela2d/fmt/enums.hpp"

namespace sv {

using svmath::vec3;

namespace {

// One set serves every Composite. The locations start at -1, the value GL itself gives for a
// uniform it does not find.
struct CompositePrograms {
    Shader cShader{compositeVertexSource, compositeFragmentSource};
    Shader cShaderMask{compositeVertexSource, compositeMaskFragmentSource};
    std::int32_t gopacity = -1, gMultColor = -1, gScreenColor = -1;
    std::int32_t mthreshold = -1, mopacity = -1;
    GLuint cVAO = 0, cBuffer = 0;
};

// Made by svInitComposite and never destroyed.
CompositePrograms* programs = nullptr;

// Access goes through this check, so drawing before svInitComposite throws an exception instead of
// following a null pointer.
CompositePrograms& progs() { return detail::initialised(programs); }

void collectParts(const Node& node, std::vector<Part*>& out) {
    for (const auto& child : node.children()) {
        // The cast also accepts classes derived from Part. The descent below does not depend on
        // the child's type, so parts under plain nodes are found too.
        if (auto* part = dynamic_cast<Part*>(child.get())) out.push_back(part);
        collectParts(*child, out);
    }
}

}  // namespace

std::int32_t svTotalOrderKey(float value) noexcept {
    const auto bits = std::bit_cast<std::int32_t>(value);
    // Negative values: flip every bit but the sign, so that larger magnitudes
    // compare lower.
    return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

// The product is clamped, not its factors: 0.5 with an offset of 2 gives 1, and a negative product
// gives 0.
float Composite::effectiveOpacity() const { return std::clamp(opacity * offsetOpacity, 0.0f, 1.0f); }

void Composite::scanParts() {
    compositeParts.clear();
    collectParts(*this, compositeParts);
}

void Composite::selfSort() {
    // Insertion sort on precomputed keys: the list is nearly sorted from one
    // frame to the next, and nothing is allocated once the buffer has grown.
    sortKeys_.clear();
    for (Part* p : compositeParts) sortKeys_.emplace_back(svTotalOrderKey(p->zSort()), p);
    for (std::size_t i = 1; i < sortKeys_.size(); ++i) {
        const auto item = sortKeys_[i];
        std::size_t j = i;
        // The strict comparison moves only smaller keys back, which keeps equal depths in their
        // previous order. Keys 1, 3, 2 become 3, 1, 2 and then 3, 2, 1.
        for (; j > 0 && sortKeys_[j - 1].first < item.first; --j) sortKeys_[j] = sortKeys_[j - 1];
        sortKeys_[j] = item;
    }
    // Writing the order back is what lets the next frame start from a nearly sorted list.
    for (std::size_t i = 0; i < sortKeys_.size(); ++i) compositeParts[i] = sortKeys_[i].second;
}

void Composite::beginUpdate() {
    detail::resetTintOffsets(*this);
    Node::beginUpdate();
}

void Composite::preProcess() {
    if (!propagateMeshGroup) Node::preProcess();
}

void Composite::postProcess() {
    if (!propagateMeshGroup) Node::postProcess();
}

void Composite::draw() {
    if (enabled) drawOne();
}

void Composite::drawOne() {
    if (!enabled) return;
    // The sort must come before the loop below, since parts are blended in list order and a later
    // one lands on top of an earlier one.
    selfSort();
    if (!compositeParts.empty()) {
        svBeginComposite();
        for (Part* part : compositeParts)
            if (part->renderEnabled()) part->drawOne();
        svEndComposite();
    }
    masks.drawMasked([this] { drawSelf(); });
}

void Composite::drawSelf() {
    // drawOne gets here even when it skipped the composite pass, so this test is what holds back
    // the quad when there are no parts.
    if (compositeParts.empty()) return;
    CompositePrograms& p = progs();
    glDrawBuffers(3, detail::kLayerBuffers);
    // The vertex array must be bound before the attribute calls below, because it records them.
    glBindVertexArray(p.cVAO);
    p.cShader.use();
    p.cShader.setUniform(p.gopacity, effectiveOpacity());
    svcCompositePrepareRender();
    p.cShader.setUniform(p.gMultColor, effectiveMultColor());
    p.cShader.setUniform(p.gScreenColor, effectiveScreenColor());
    svSetBlendMode(blendMode, true);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glBindBuffer(GL_ARRAY_BUFFER, p.cBuffer);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    // The texture coordinates start after six positions of two 4-byte floats: 6 * 2 * 4 = 48
    // bytes.
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<const void*>(48));
    glDrawArrays(GL_TRIANGLES, 0, 6);
    // Blend equations are global GL state; without this reset, the draws that follow would inherit
    // the one set for this composite.
    glBlendEquation(GL_FUNC_ADD);
}

void Composite::finalize() {
    Node::finalize();
    masks.resolve(*this);
}

// --- Bindable properties ------------------------------------------------------------------

bool Composite::hasParam(std::string_view key) const {
    return Node::hasParam(key) || detail::tintPropOf(key) != detail::TintProp::none;
}

float Composite::getDefaultValue(std::string_view key) const {
    const float base = Node::getDefaultValue(key);
    // NaN from the node is taken to mean that it does not know the key, and only then is the tint
    // default asked for.
    return std::isnan(base) ? detail::tintPropDefault(detail::tintPropOf(key)) : base;
}

bool Composite::setValue(std::string_view key, float value) {
    if (Node::setValue(key, value)) return true;
    return detail::setTintProp(*this, detail::tintPropOf(key), value);
}

float Composite::getValue(std::string_view key) const {
    if (const auto p = detail::tintPropOf(key); p != detail::TintProp::none) return detail::getTintProp(*this, p);
    return Node::getValue(key);
}

// --- JSON ---------------------------------------------------------------------------------

void Composite::serializeSelfImpl(JsonWriter& writer, bool recursive) const {
    Node::serializeSelfImpl(writer, recursive);
    detail::writeBlendAndTints(writer, blendMode, tint, screenTint);
    writer.key("mask_threshold");
    writer.putFloat(threshold);
    writer.key("opacity");
    writer.putFloat(opacity);
    writer.key("propagate_meshgroup");
    writer.putBool(propagateMeshGroup);
    masks.serialize(writer);
}

JsonResult Composite::deserializeFromJson(const JsonNode& value) {
    if (const JsonNode v = value.get("opacity"); !v.isEmpty()) (void)v.readFloat(opacity);
    if (const JsonNode v = value.get("mask_threshold"); !v.isEmpty()) (void)v.readFloat(threshold);
    if (const JsonNode v = value.get("tint"); !v.isEmpty()) readVec(v, tint);
    if (const JsonNode v = value.get("screenTint"); !v.isEmpty()) readVec(v, screenTint);
    if (const JsonNode v = value.get("blend_mode"); !v.isEmpty()) readEnum(v, blendMode);
    if (const JsonNode v = value.get("masks"); !v.isEmpty()) masks.read(v);
    if (const JsonNode v = value.get("propagate_meshgroup"); v.isEmpty())
        propagateMeshGroup = false;
    else
        (void)v.readBool(propagateMeshGroup);
    return Node::deserializeFromJson(value);
}

// --- Start-up -------------------------------------------------------------------------------

void svInitComposite() {
    svRegisterNodeType<Composite>();
    // Registration above runs on every call, but the GL objects are built only once.
    if (programs) return;
    auto* p = new CompositePrograms();
    p->cShader.use();
    // Sampler units are stored in the program, so setting them once here is enough. The program
    // has to be in use first.
    p->cShader.setUniform(p->cShader.getUniformLocation("albedo"), 0);
    p->cShader.setUniform(p->cShader.getUniformLocation("emissive"), 1);
    p->cShader.setUniform(p->cShader.getUniformLocation("bumpmap"), 2);
    p->gopacity = p->cShader.getUniformLocation("opacity");
    p->gMultColor = p->cShader.getUniformLocation("multColor");
    p->gScreenColor = p->cShader.getUniformLocation("screenColor");
    p->cShaderMask.use();
    p->mthreshold = p->cShaderMask.getUniformLocation("threshold");
    p->mopacity = p->cShaderMask.getUniformLocation("opacity");
    // Six clip-space positions, then six texture coordinates.
    static constexpr float quad[24] = {-1, -1, -1, 1, 1, -1, 1, -1, -1, 1, 1, 1,
                                       0,  0,  0,  1, 1, 0,  1, 0,  0,  1, 1, 1};
    glGenVertexArrays(1, &p->cVAO);
    glGenBuffers(1, &p->cBuffer);
    glBindVertexArray(p->cVAO);
    glBindBuffer(GL_ARRAY_BUFFER, p->cBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    // Set last, so that an exception during the build leaves the pointer null and progs() keeps
    // refusing.
    programs = p;
}

}  // namespace sv
