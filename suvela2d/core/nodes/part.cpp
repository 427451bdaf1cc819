#include "suvela2d/core/nodes/part.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "bind/exception.hpp"
#include "bind/gl.hpp"
#include "suvela2d/core/module_state.hpp"
#include "suvela2d/core/nodes/registry.hpp"
#include "suvela2d/core/puppet/puppet.hpp"
#include "suvela2d/core/puppet/refs.hpp"
#include "suvela2d/core/render.hpp"
#include "suvela2d/core/shader.hpp"
#include "suvela2d/fmt/enums.hpp"
#include "suvela2d/fmt/fmt.hpp"

namespace sv {

using svmath::mat4;
using svmath::vec2;
using svmath::vec3;
using svmath::vec4;

namespace {

// Marks an empty texture slot in the written arrays; on reading, an entry with this value leaves
// its slot without a texture.
constexpr std::uint32_t kNoSlot = 0xFFFFFFFFu;

// The one-pass program and the two stages of advanced blending share the
// uniforms below (-1 where a program lacks one).
struct PartProgram {
    // OpenGL ignores writes to location -1, so setup code shared by the programs needs no test for
    // a uniform that one of them lacks.
    PartProgram(const char* fragment) : shader(partVertexSource, fragment) {
        shader.use();
        mvp = shader.getUniformLocation("mvp");
        offset = shader.getUniformLocation("offset");
        opacity = shader.getUniformLocation("opacity");
        multColor = shader.getUniformLocation("multColor");
        screenColor = shader.getUniformLocation("screenColor");
        emissionStrength = shader.getUniformLocation("emissionStrength");
        albedo = shader.getUniformLocation("albedo");
        emissive = shader.getUniformLocation("emissive");
        bumpmap = shader.getUniformLocation("bumpmap");
    }
    Shader shader;
    std::int32_t mvp, offset, opacity, multColor, screenColor, emissionStrength;
    std::int32_t albedo, emissive, bumpmap;
};

// Members are initialised in declaration order, so the shader has to stay above the locations that
// are looked up in it.
struct MaskPassProgram {
    Shader shader{partVertexSource, partMaskFragmentSource};
    std::int32_t mvp = shader.getUniformLocation("mvp");
    std::int32_t offset = shader.getUniformLocation("offset");
    std::int32_t threshold = shader.getUniformLocation("threshold");
};

// Constructing this compiles the programs, so a GL context must be current. The three buffers are
// refilled for each immediate quad.
struct PartPrograms {
    PartProgram partShader{partFragmentSource};
    PartProgram partShaderStage1{partStage1FragmentSource};
    PartProgram partShaderStage2{partStage2FragmentSource};
    MaskPassProgram partMaskShader;
    GLuint sVertexBuffer = 0, sUVBuffer = 0, sElementBuffer = 0;
};

// Made by svInitPart and never destroyed.
PartPrograms* programs = nullptr;

// Usable only after svInitPart has stored the programs.
PartPrograms& progs() { return detail::initialised(programs); }

// With a single draw buffer, whatever the fragment shader writes beyond location 0 is discarded.
constexpr GLenum kAlbedoOnly[1] = {GL_COLOR_ATTACHMENT0};
// Output location i goes to draw-buffer slot i: the second stage writes
// locations 1 and 2 only.
constexpr GLenum kEmissiveAndBump[3] = {GL_NONE, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2};

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Returns the message for a mismatch, or nullopt. One index selects both a vertex and its texture
// coordinate, so a shorter uv list would be read past its end. An empty mesh passes, as 0 equals
// 0.
std::optional<std::string> uvFault(const MeshData& mesh, const std::string& name) {
    if (mesh.uvs.size() == mesh.vertices.size()) return std::nullopt;
    return "Mesh of " + name + " has " + std::to_string(mesh.uvs.size()) + " texture coordinates for " +
           std::to_string(mesh.vertices.size()) + " vertices";
}

// Runs while the base class argument is being built, so a bad mesh throws before the Drawable or
// any buffer of the part exists. The node has no name of its own at that point, hence the fixed
// one in the message.
MeshData withMatchingUVs(MeshData mesh) {
    if (auto fault = uvFault(mesh, "Unnamed Node")) throw bind::Exception(std::move(*fault));
    return mesh;
}

}  // namespace

// --- Colour offsets shared with composites ------------------------------------------------

namespace detail {

// A NaN channel in the offset means no change: the tint passes through, unclamped. Otherwise the
// product is clamped, so a tint of 0.8 with an offset of 1.5 gives 1.2 and then 1.
vec3 effectiveMultColor(vec3 tint, vec3 offset) {
    vec3 out;
    for (int i = 0; i < 3; ++i)
        out.data[i] = std::isnan(offset.data[i]) ? tint.data[i] : clamp01(tint.data[i] * offset.data[i]);
    return out;
}

// Works like the multiply colour, but the offset is added: 0.3 with -0.5 gives -0.2 and then 0.
// NaN again keeps the part's own channel.
vec3 effectiveScreenColor(vec3 screenTint, vec3 offset) {
    vec3 out;
    for (int i = 0; i < 3; ++i)
        out.data[i] = std::isnan(offset.data[i]) ? screenTint.data[i] : clamp01(screenTint.data[i] + offset.data[i]);
    return out;
}

// The result none tells callers to try their other property names.
TintProp tintPropOf(std::string_view key) {
    if (key == "tint.b") return TintProp::tintB;
    if (key == "tint.g") return TintProp::tintG;
    if (key == "tint.r") return TintProp::tintR;
    if (key == "opacity") return TintProp::opacity;
    if (key == "screenTint.b") return TintProp::screenB;
    if (key == "screenTint.g") return TintProp::screenG;
    if (key == "screenTint.r") return TintProp::screenR;
    return TintProp::none;
}

// Each default leaves the value it is combined with unchanged: 0 for the screen colour, which is
// added, and 1 for tint and opacity, which are multiplied.
float tintPropDefault(TintProp p) {
    switch (p) {
    case TintProp::none: return std::numeric_limits<float>::quiet_NaN();
    case TintProp::screenR:
    case TintProp::screenG:
    case TintProp::screenB: return 0.0f;
    default: return 1.0f;
    }
}

void writeBlendAndTints(JsonWriter& writer, BlendMode blendMode, vec3 tint, vec3 screenTint) {
    writer.key("blend_mode");
    writeEnum(writer, blendMode);
    writer.key("tint");
    writeVec(writer, tint);
    writer.key("screenTint");
    writeVec(writer, screenTint);
}

}  // namespace detail

// --- Mask bindings ----------------------------------------------------------------------

std::size_t MaskList::maskCount() const {
    // Counts by mode alone, so bindings whose source is not resolved yet are included.
    return static_cast<std::size_t>(
        std::count_if(bindings.begin(), bindings.end(), [](const MaskBinding& b) { return b.mode == MaskingMode::Mask; }));
}

std::size_t MaskList::dodgeCount() const { return bindings.size() - maskCount(); }

// Bindings without a resolved source are passed over, so before resolve has run the answer is -1
// even for a listed id. With duplicates the first position is returned.
std::int64_t MaskList::indexOf(std::uint32_t uuid) const {
    for (std::size_t i = 0; i < bindings.size(); ++i)
        if (bindings[i].maskSrc && bindings[i].maskSrc->uuid() == uuid) return static_cast<std::int64_t>(i);
    return -1;
}

// Compares ids, not addresses; null gives -1.
std::int64_t MaskList::indexOf(const Drawable* drawable) const { return drawable ? indexOf(drawable->uuid()) : -1; }

bool MaskList::isMaskedBy(const Drawable* drawable) const { return indexOf(drawable) >= 0; }

// Looks each source up by id in the owner's puppet and drops the bindings that find no drawable.
// An owner outside a puppet loses all its bindings, so this must wait until the node is in its
// tree and the sources are too.
void MaskList::resolve(const Node& owner) {
    const Puppet* puppet = owner.puppet();
    std::erase_if(bindings, [&](MaskBinding& b) {
        b.maskSrc = puppet ? puppet->find<Drawable>(b.maskSrcUUID) : nullptr;
        return b.maskSrc == nullptr;
    });
}

void MaskList::relink(const ReferenceIndex& refs) {
    for (MaskBinding& b : bindings) b.maskSrc = dynamic_cast<Drawable*>(refs.relink(b.maskSrc, b.maskSrcUUID));
}

void MaskList::read(const JsonNode& list) {
    if (list.kind() != JsonKind::array && list.kind() != JsonKind::null_) return;
    bindings.clear();
    if (list.kind() == JsonKind::null_) return;
    for (const JsonNode element : list.elements()) {
        MaskBinding b;
        if (b.deserializeFromJson(element)) return;
        bindings.push_back(b);
    }
}

void MaskList::serialize(JsonWriter& writer) const {
    // An empty list writes no key at all.
    if (bindings.empty()) return;
    writer.key("masks");
    writer.beginArray();
    for (const MaskBinding& b : bindings) {
        writer.nextElement();
        b.serialize(writer);
    }
    writer.endArray();
}

// Goes over the list twice because svBeginMask has to be told whether any Mask binding exists
// before the first shape is drawn. One Mask and one DodgeMask give svBeginMask(true), then
// renderMask(false) and renderMask(true) in list order. False means no binding had a source and no
// stencil call was made; true means the masked content is to be drawn next.
bool MaskList::beginStencil() const {
    bool any = false, hasMask = false;
    for (const MaskBinding& b : bindings) {
        if (!b.maskSrc) continue;
        any = true;
        hasMask = hasMask || b.mode == MaskingMode::Mask;
    }
    if (!any) return false;
    svBeginMask(hasMask);
    for (const MaskBinding& b : bindings)
        if (b.maskSrc) b.maskSrc->renderMask(b.mode == MaskingMode::DodgeMask);
    svBeginMaskContent();
    return true;
}

// --- Construction ----------------------------------------------------------------------

Part::Part() { glGenBuffers(1, &uvBuffer); }

Part::Part(MeshData mesh, std::span<const std::shared_ptr<Texture>> list, std::uint32_t uuid)
    : Drawable(withMatchingUVs(std::move(mesh)), uuid) {
    // Fewer than three textures leave the remaining slots null; those past the third are ignored.
    for (std::size_t i = 0; i < std::min<std::size_t>(3, list.size()); ++i) textures[i] = list[i];
    glGenBuffers(1, &uvBuffer);
    uploadUVs();
}

Part::~Part() {
    // The GL function can be called only while OpenGL is loaded; the test lets a part be destroyed
    // when it is not.
    if (bind::isOpenGLLoaded()) glDeleteBuffers(1, &uvBuffer);
}

// Replaces the whole buffer content from data.uvs, so it has to follow every change of the mesh.
void Part::uploadUVs() {
    glBindBuffer(GL_ARRAY_BUFFER, uvBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.uvs.size() * sizeof(vec2)), data.uvs.data(),
                 GL_STATIC_DRAW);
}

void Part::rebuffer(const MeshData& mesh) {
    // Checked before anything is changed, so a refused mesh leaves the part as it was.
    if (auto fault = uvFault(mesh, name)) throw bind::Exception(std::move(*fault));
    Drawable::rebuffer(mesh);
    // Reads data rather than the argument, so it has to come after the base call.
    uploadUVs();
}

// --- Effective values -------------------------------------------------------------------

float Part::effectiveOpacity() const { return clamp01(opacity * offsetOpacity); }
// The offset is added, unlike the opacity's: 0.5 with an offset of 0.7 gives 1.2 and then 1.
float Part::effectiveMaskThreshold() const { return clamp01(maskThreshold + offsetMaskThreshold); }

// The threshold offset is added and rests at 0; the emission offset is a factor and rests at 1.
// Without this reset, setValue would go on accumulating from frame to frame.
void Part::beginUpdate() {
    offsetMaskThreshold = 0.0f;
    offsetEmissionStrength = 1.0f;
    detail::resetTintOffsets(*this);
    Drawable::beginUpdate();
}

// --- Drawing ------------------------------------------------------------------------------

mat4 Part::modelMatrix() {
    mat4 m = getDynamicMatrix();
    // Multiplied from the left, the one-time matrix applies after the node's own world matrix or
    // its override.
    if (const mat4* once = getOneTimeTransform()) m = *once * m;
    return m;
}

// Read from right to left: the model matrix, then the puppet's own transform, then the camera. A
// part outside a puppet skips the middle step.
mat4 Part::mvpOf(const mat4& model) const {
    const Puppet* owner = puppet();
    return owner ? svCameraMatrix() * owner->transform.matrix() * model : svCameraMatrix() * model;
}

void Part::bindTextures() const {
    for (std::uint32_t slot = 0; slot < 3; ++slot) {
        if (textures[slot]) {
            textures[slot]->bind(slot);
        } else {
            // Binding texture 0 clears the unit; otherwise the shader would sample whatever an
            // earlier draw left there.
            glActiveTexture(GL_TEXTURE0 + slot);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
    }
}

// Feeds attribute 0 with positions, 1 with texture coordinates and 2 with deformation offsets.
// glVertexAttribPointer records the buffer bound at that moment, so each bind has to stay directly
// ahead of its pointer call. The program and its uniforms must already be set.
void Part::stageDraw() const {
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, uvBuffer);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, deformBuffer);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    bindIndex();
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
    glDisableVertexAttribArray(2);
}

// Stages 0 and 1 are the two halves of multistage blending, stage 2 is the complete one-pass
// setup, and any other number does nothing. It only sets state; stageDraw has to follow before the
// next stage is set up.
void Part::setupShaderStage(int stage, const mat4& model) {
    PartPrograms& p = progs();
    const mat4 mvp = mvpOf(model);
    const vec3 mult = effectiveMultColor(), screen = effectiveScreenColor();
    // Leaves the given program in use, which the further uniforms set in the cases below depend
    // on.
    auto common = [&](PartProgram& prog) {
        const Shader& s = prog.shader;
        s.use();
        s.setUniform(prog.offset, data.origin);
        s.setUniform(prog.mvp, mvp);
        s.setUniform(prog.opacity, effectiveOpacity());
        s.setUniform(prog.multColor, mult);
        s.setUniform(prog.screenColor, screen);
    };
    switch (stage) {
    case 0:
        glDrawBuffers(1, kAlbedoOnly);
        common(p.partShaderStage1);
        p.partShaderStage1.shader.setUniform(p.partShaderStage1.albedo, 0);
        svSetBlendMode(blendMode, false);
        break;
    case 1:
        glDrawBuffers(3, kEmissiveAndBump);
        common(p.partShaderStage2);
        // The sampler units 1 and 2 are not repeated here: uniform values stay with their program,
        // and svInitPart has set them.
        p.partShaderStage2.shader.setUniform(p.partShaderStage2.emissionStrength, effectiveEmissionStrength());
        svSetBlendMode(blendMode, true);
        break;
    case 2: {
        glDrawBuffers(3, detail::kLayerBuffers);
        PartProgram& prog = p.partShader;
        common(prog);
        prog.shader.setUniform(prog.emissionStrength, effectiveEmissionStrength());
        prog.shader.setUniform(prog.albedo, 0);
        prog.shader.setUniform(prog.emissive, 1);
        prog.shader.setUniform(prog.bumpmap, 2);
        svSetBlendMode(blendMode, true);
        break;
    }
    default: break;
    }
}

// Textures are bound once and serve both stages, since setting up a stage changes the program and
// the draw buffers but binds no texture.
void Part::drawColor() {
    svcDrawableBindVAO();
    const mat4 m = modelMatrix();
    bindTextures();
    if (svUseMultistageBlending(blendMode)) {
        setupShaderStage(0, m);
        stageDraw();
        svBlendModeBarrier(blendMode);
        // Without an emissive or bump texture the second stage is skipped, so attachments 1 and 2
        // stay untouched. The one-pass branch has no such test and draws with all three layer
        // buffers.
        if (textures[1] || textures[2]) {
            setupShaderStage(1, m);
            stageDraw();
        }
    } else {
        setupShaderStage(2, m);
        stageDraw();
    }
    // The stages above may have narrowed the draw buffers, and the blend mode may have changed the
    // equation; both are put back for whatever is drawn next.
    glDrawBuffers(3, detail::kLayerBuffers);
    glBlendEquation(GL_FUNC_ADD);
}

// Sends only the placement and the threshold, not opacity or tints, so fading a part out does not
// weaken the mask it provides.
void Part::drawMaskPass() {
    MaskPassProgram& prog = progs().partMaskShader;
    svcDrawableBindVAO();
    const mat4 m = modelMatrix();
    bindTextures();
    prog.shader.use();
    prog.shader.setUniform(prog.offset, data.origin);
    prog.shader.setUniform(prog.mvp, mvpOf(m));
    prog.shader.setUniform(prog.threshold, effectiveMaskThreshold());
    // Blending is set explicitly because an earlier colour pass may have left another mode. The
    // factors are those of "over" blending for premultiplied colour.
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    stageDraw();
    glDrawBuffers(3, detail::kLayerBuffers);
    glBlendEquation(GL_FUNC_ADD);
}

// A disabled part hides its whole subtree. A part whose mesh is not ready still lets its children
// draw, as that test sits in drawOne.
void Part::draw() {
    if (!enabled) return;
    drawOne();
    for (const auto& child : children()) child->draw();
}

void Part::drawOne() {
    // The enabled test is repeated here because drawOne can be called without going through draw.
    if (!enabled || !data.isReady()) return;
    masks.drawMasked([this] { drawColor(); });
}

// Bypasses the enabled and readiness tests as well as the part's own masks; the caller answers for
// these.
void Part::drawOneDirect(bool forMasking) {
    if (forMasking)
        drawMaskPass();
    else
        drawColor();
}

// Does not look at enabled, so a part that is switched off still works as a mask for others.
void Part::renderMask(bool dodge) {
    svBeginMaskShape(dodge);
    drawMaskPass();
    svEndMaskShape();
}

void Part::finalize() {
    Node::finalize();
    // Sources may sit anywhere in the puppet, so their ids can be resolved only after loading, not
    // while this part is being read.
    masks.resolve(*this);
}

// Mask sources get the same matrix, so that the mask moves together with what it masks. Only the
// pointer is passed on: the matrix must stay alive until another one, or null, is set.
void Part::setOneTimeTransform(const mat4* m) {
    Node::setOneTimeTransform(m);
    for (const MaskBinding& b : masks.bindings)
        if (b.maskSrc) b.maskSrc->setOneTimeTransform(m);
}

// --- Bindable properties ------------------------------------------------------------------

namespace {
enum class PartProp { none, alphaThreshold, emissionStrength };
PartProp partPropOf(std::string_view key) {
    if (key == "alphaThreshold") return PartProp::alphaThreshold;
    if (key == "emissionStrength") return PartProp::emissionStrength;
    return PartProp::none;
}
}  // namespace

// Accepts the same names as setValue; the two have to be extended together.
bool Part::hasParam(std::string_view key) const {
    return Node::hasParam(key) || detail::tintPropOf(key) != detail::TintProp::none ||
           partPropOf(key) != PartProp::none;
}

float Part::getDefaultValue(std::string_view key) const {
    const float base = Node::getDefaultValue(key);
    // NaN is the Node version's sign for an unknown name, so anything else is final. Unknown names
    // leave this method as NaN too, which lets a subclass chain in the same way.
    if (!std::isnan(base)) return base;
    if (const auto p = detail::tintPropOf(key); p != detail::TintProp::none) return detail::tintPropDefault(p);
    switch (partPropOf(key)) {
    case PartProp::alphaThreshold: return 0.0f;
    case PartProp::emissionStrength: return 1.0f;
    case PartProp::none: break;
    }
    return std::numeric_limits<float>::quiet_NaN();
}

// The first owner that knows the name takes the value; false means nobody did and nothing changed.
bool Part::setValue(std::string_view key, float value) {
    if (Node::setValue(key, value)) return true;
    if (detail::setTintProp(*this, detail::tintPropOf(key), value)) return true;
    switch (partPropOf(key)) {
    // Several bindings add up within a frame: 0.1 and 0.2 give an offset of 0.3.
    case PartProp::alphaThreshold: offsetMaskThreshold += value; return true;
    // Here they multiply: 0.5 and 0.5 leave a quarter of the emission.
    case PartProp::emissionStrength: offsetEmissionStrength *= value; return true;
    case PartProp::none: break;
    }
    return false;
}

// Node is asked last, unlike in setValue, because it answers 0 for an unknown name and that cannot
// be told from a real 0.
float Part::getValue(std::string_view key) const {
    if (const auto p = detail::tintPropOf(key); p != detail::TintProp::none) return detail::getTintProp(*this, p);
    switch (partPropOf(key)) {
    case PartProp::alphaThreshold: return offsetMaskThreshold;
    case PartProp::emissionStrength: return offsetEmissionStrength;
    case PartProp::none: break;
    }
    return Node::getValue(key);
}

// --- JSON ---------------------------------------------------------------------------------

void Part::serializeSelfImpl(JsonWriter& writer, bool recursive) const {
    Drawable::serializeSelfImpl(writer, recursive);
    if (svIsSVPMode()) {
        const Puppet* owner = puppet();
        writer.key("textures");
        writer.beginArray();
        // Empty slots are written as well, since an entry's position says which layer the texture
        // belongs to.
        for (const auto& texture : textures) {
            writer.nextElement();
            const std::int64_t slot = texture && owner ? owner->getTextureSlotIndexFor(texture.get()) : -1;
            // A missing texture or puppet gives -1, written as 4294967295. Slots from that number
            // upwards are written the same way, as they would collide with the marker or not fit
            // into 32 bits.
            writer.putUnsigned(slot < 0 || slot >= kNoSlot ? kNoSlot : static_cast<std::uint32_t>(slot));
        }
        writer.endArray();
    }
    detail::writeBlendAndTints(writer, blendMode, tint, screenTint);
    writer.key("emissionStrength");
    writer.putFloatMember(emissionStrength);
    masks.serialize(writer);
    writer.key("mask_threshold");
    writer.putFloat(maskThreshold);
    writer.key("opacity");
    writer.putFloat(opacity);
}

// Calls Node's version directly, so the keys added by Drawable and by the full Part record are
// left out. Textures are named by runtime id instead of by their slot in a file.
void Part::serializePartial(JsonWriter& writer, bool recursive) const {
    Node::serializeSelfImpl(writer, recursive);
    writer.key("textureUUIDs");
    writer.beginArray();
    for (const auto& texture : textures) {
        writer.nextElement();
        writer.putUnsigned(texture ? texture->getRuntimeUUID() : kNoSlot);
    }
    writer.endArray();
}

JsonResult Part::deserializeFromJson(const JsonNode& value) {
    // The node keys' own failures are passed over; a mesh that names
    // vertices it lacks, or whose texture coordinates do not match its
    // vertices, would make the draws read outside their buffers.
    if (auto error = Drawable::deserializeFromJson(value)) return error;
    if (auto fault = uvFault(data, name)) return JsonError{std::move(*fault)};

    if (!svIsSVPMode()) throw JsonException("Loading from texture path is deprecated.");
    textureSlotIndices.clear();
    textures = {};
    if (const JsonNode list = value.get("textures"); !list.isEmpty()) {
        std::size_t k = 0;
        for (const JsonNode entry : list.elements()) {
            if (k == 3) break;
            std::uint32_t index = 0;
            (void)entry.readUnsigned(index);
            if (index != kNoSlot) {
                if (index >= svTextureLoadingCount())
                    return JsonError{"Part " + name + " uses texture slot " + std::to_string(index) + " but the file has " +
                                     std::to_string(svTextureLoadingCount()) + " textures"};
                textureSlotIndices.push_back(index);
                textures[k] = svGetTextureFromId(index);
            }
            ++k;
        }
    }

    (void)value.get("opacity").readFloat(opacity);
    (void)value.get("mask_threshold").readFloat(maskThreshold);
    if (const JsonNode v = value.get("tint"); !v.isEmpty()) readVec(v, tint);
    if (const JsonNode v = value.get("screenTint"); !v.isEmpty()) readVec(v, screenTint);
    if (const JsonNode v = value.get("emissionStrength"); !v.isEmpty()) (void)v.readFloat(emissionStrength);
    if (const JsonNode v = value.get("blend_mode"); !v.isEmpty()) readEnum(v, blendMode);

    if (const JsonNode legacy = value.get("masked_by"); !legacy.isEmpty()) {
        MaskingMode mode = MaskingMode::Mask;
        readEnum(value.get("mask_mode"), mode);
        for (const JsonNode element : legacy.elements()) {
            std::uint32_t source = 0;
            if (auto error = element.readUnsigned(source)) return error;
            masks.bindings.push_back(MaskBinding{source, mode, nullptr});
        }
    }
    if (const JsonNode list = value.get("masks"); !list.isEmpty()) masks.read(list);

    uploadUVs();
    return std::nullopt;
}

// --- Start-up and free functions -------------------------------------------------------------

void svInitPart() {
    // Registration runs on every call, the program setup below only while no programs are stored.
    svRegisterNodeType<Part>();
    if (programs) return;
    svcDrawableBindVAO();
    auto* p = new PartPrograms();
    // Sampler units: the one-pass program reads all three layers, the first
    // stage the albedo, the second the emissive and bump maps.
    p->partShader.shader.use();
    p->partShader.shader.setUniform(p->partShader.albedo, 0);
    p->partShader.shader.setUniform(p->partShader.emissive, 1);
    p->partShader.shader.setUniform(p->partShader.bumpmap, 2);
    p->partShaderStage1.shader.use();
    p->partShaderStage1.shader.setUniform(p->partShaderStage1.albedo, 0);
    p->partShaderStage2.shader.use();
    p->partShaderStage2.shader.setUniform(p->partShaderStage2.emissive, 1);
    p->partShaderStage2.shader.setUniform(p->partShaderStage2.bumpmap, 2);
    glGenBuffers(1, &p->sVertexBuffer);
    glGenBuffers(1, &p->sUVBuffer);
    glGenBuffers(1, &p->sElementBuffer);
    // Stored last: if building a program throws, the pointer stays null and a later call starts
    // again.
    programs = p;
}

namespace {

MeshData quadMesh(const Texture& texture) {
    // The halves are integer divisions, so an odd size loses a pixel: a width of 5 gives 2, and
    // the quad runs from -2 to 2.
    const float hw = static_cast<float>(texture.width() / 2), hh = static_cast<float>(texture.height() / 2);
    MeshData mesh;
    mesh.vertices = {vec2(-hw, -hh), vec2(-hw, hh), vec2(hw, -hh), vec2(hw, hh)};
    mesh.uvs = {vec2(0, 0), vec2(0, 1), vec2(1, 0), vec2(1, 1)};
    // Both triangles share the diagonal between vertices 1 and 2, so the corner order above and
    // these indices must change together.
    mesh.indices = {0, 1, 2, 2, 1, 3};
    mesh.origin = vec2(0, 0);
    return mesh;
}

// Two triangles 0 1 2, 2 1 3 from the given corners, with the texture on
// unit 0 and the program in use.
void drawImmediateQuad(const Texture& texture, const vec2 (&positions)[4], const vec2 (&uvs)[4]) {
    PartPrograms& p = progs();
    static constexpr std::uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    svcDrawableBindVAO();
    texture.bind(0);
    // Attribute 2, the deformation, stays disabled, so the shader reads its constant value instead
    // of a buffer.
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glBindBuffer(GL_ARRAY_BUFFER, p.sVertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof positions, positions, GL_STATIC_DRAW);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, p.sUVBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof uvs, uvs, GL_STATIC_DRAW);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    // The element buffer binding is part of the vertex array object, so this replaces the one last
    // bound there.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, p.sElementBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
}

// Blend mode and draw buffers are not touched; the quad is drawn with whatever the caller has set.
void drawCenteredQuad(const Texture& texture, const mat4& mvp, float opacity, vec3 color, vec3 screenColor) {
    PartProgram& prog = progs().partShader;
    prog.shader.use();
    prog.shader.setUniform(prog.mvp, mvp);
    prog.shader.setUniform(prog.offset, vec2(0, 0));
    prog.shader.setUniform(prog.opacity, opacity);
    prog.shader.setUniform(prog.multColor, color);
    prog.shader.setUniform(prog.screenColor, screenColor);
    const float hw = static_cast<float>(texture.width() / 2), hh = static_cast<float>(texture.height() / 2);
    // The corners run along x first, unlike those of quadMesh, and uvs has to follow the same
    // order. Vertices 1 and 2 are still opposite corners, as the shared indices require.
    const vec2 positions[4] = {vec2(-hw, -hh), vec2(hw, -hh), vec2(-hw, hh), vec2(hw, hh)};
    const vec2 uvs[4] = {vec2(0, 0), vec2(1, 0), vec2(0, 1), vec2(1, 1)};
    drawImmediateQuad(texture, positions, uvs);
}

}  // namespace

// The result has a fresh id and no parent, and the caller owns it.
std::unique_ptr<Part> svCreateSimplePart(std::shared_ptr<Texture> texture, std::string_view name) {
    // Has to precede quadMesh, which dereferences the texture for its size.
    if (!texture) throw bind::Exception("svCreateSimplePart: no texture");
    const std::shared_ptr<Texture> list[1] = {texture};
    auto part = std::make_unique<Part>(quadMesh(*texture), list, svCreateUUID());
    part->name = std::string(name);
    return part;
}

Part* svCreateSimplePart(std::shared_ptr<Texture> texture, Node& parent, std::string_view name) {
    // The parent takes ownership; the returned pointer is valid only as long as the part exists.
    return parent.addChild(svCreateSimplePart(std::move(texture), name));
}

std::unique_ptr<Part> svCreateSimplePart(const ShallowTexture& image, std::string_view name) {
    return svCreateSimplePart(std::make_shared<Texture>(image), name);
}

std::unique_ptr<Part> svCreateSimplePart(const std::string& path) {
    // The path serves as the node's name too.
    return svCreateSimplePart(ShallowTexture(path, 0), path);
}

void svDrawTextureAtPart(const Texture& texture, Part& part) {
    const vec4 p = part.transform().matrix() * vec4(1, 1, 1, 1);
    // The matrix holds a translation only, so the quad is not turned or scaled with the part.
    // Opacity and tints are the part's own values, without the per-frame offsets.
    drawCenteredQuad(texture, svCameraMatrix() * mat4::translation(p.x, p.y, p.z), part.opacity, part.tint,
                     part.screenTint);
}

// The quad is centred on position and has the texture's size, before the camera is applied.
void svDrawTextureAtPosition(const Texture& texture, vec2 position, float opacity, vec3 color, vec3 screenColor) {
    drawCenteredQuad(texture, svCameraMatrix() * mat4::scaling(1, 1, 1) * mat4::translation(position.x, position.y, 0),
                     opacity, color, screenColor);
}

void svDrawTextureAtRect(const Texture& texture, svmath::rect area, svmath::rect uvs, float opacity, vec3 color,
                         vec3 screenColor, Shader* shader, Camera* camera) {
    Shader& s = shader ? *shader : progs().partShader.shader;
    const mat4 cameraMatrix = camera ? camera->matrix() : svCameraMatrix();
    s.use();
    s.setUniform(s.getUniformLocation("mvp"), cameraMatrix * mat4::scaling(1, 1, 1));
    s.setUniform(s.getUniformLocation("offset"), vec2(0, 0));
    s.setUniform(s.getUniformLocation("opacity"), opacity);
    s.setUniform(s.getUniformLocation("multColor"), color);
    s.setUniform(s.getUniformLocation("screenColor"), screenColor);
    const float l = area.left(), r = area.right(), t = area.top(), b = area.bottom();
    const vec2 positions[4] = {vec2(l, t), vec2(r, t), vec2(l, b), vec2(r, b)};
    // The uv area's four values are left, top, right, bottom.
    const float ul = uvs.x, vt = uvs.y, ur = uvs.width, vb = uvs.height;
    const vec2 coords[4] = {vec2(ul, vt), vec2(ur, vt), vec2(ul, vb), vec2(ur, vb)};
    drawImmediateQuad(texture, positions, coords);
}

}  // namespace sv
