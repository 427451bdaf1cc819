#pragma once
// Part (type "Part"): the drawable that puts pixels on screen. A deformable
// triangle mesh textured with up to three textures (0 albedo, 1 emissive,
// 2 bump map), drawn with a blend mode, a multiplicative tint, an additive
// screen tint, an opacity and an emission strength, optionally clipped by the
// stencil shapes of other drawables through mask bindings.
//
// Per frame: beginUpdate resets the offsets (tint and opacity factors to 1,
// the additive ones to 0), parameter bindings write them through setValue,
// update uploads the deformation, drawOne draws. The colours drawn are
//     multiply  clamp(tint * offsetTint, 0, 1)            per component
//     screen    clamp(screenTint + offsetScreenTint, 0, 1) per component
//     opacity   clamp(opacity * offsetOpacity, 0, 1)
//     emission  emissionStrength * offsetEmissionStrength
//     threshold clamp(maskThreshold + offsetMaskThreshold, 0, 1)
// (a NaN offset component leaves the base component as it is, unclamped).
//
// Placement: camera * puppet transform (identity without a puppet) * the
// node's dynamic matrix, times the one-time transform when one is set.
//
// A part's mesh must have one texture coordinate per vertex: constructors,
// rebuffer and the record reader refuse any other mesh.
//
// Also here: the parts' programs (svInitPart, run by initRenderer), the
// quad part of an image (svCreateSimplePart) and three immediate-mode texture
// draws that use the one-pass part program.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "suvela2d/core/blend.hpp"
#include "suvela2d/core/nodes/drawable.hpp"
#include "suvela2d/core/texture.hpp"
#include "svmath/linalg.hpp"

namespace sv {

class ReferenceIndex;

class Shader;
class Camera;

// The colour offsets that parts and composites share, as free functions
// over their fields (same names in both classes).
namespace detail {
// clamp(base * offset, 0, 1) per component; base unclamped where offset is NaN.
svmath::vec3 effectiveMultColor(svmath::vec3 tint, svmath::vec3 offset);
// clamp(base + offset, 0, 1) per component; base unclamped where offset is NaN.
svmath::vec3 effectiveScreenColor(svmath::vec3 screenTint, svmath::vec3 offset);

enum class TintProp { none, tintR, tintG, tintB, opacity, screenR, screenG, screenB };
// "tint.r|g|b", "opacity", "screenTint.r|g|b"; none for other names.
TintProp tintPropOf(std::string_view key);
// 1 for the factors, 0 for the screen offsets, NaN for none.
float tintPropDefault(TintProp p);

// Applies a bound value to the offsets of a part or composite.
template <class T>
bool setTintProp(T& n, TintProp p, float v) {
    switch (p) {
    case TintProp::none: return false;
    case TintProp::tintR: n.offsetTint.x *= v; break;
    case TintProp::tintG: n.offsetTint.y *= v; break;
    case TintProp::tintB: n.offsetTint.z *= v; break;
    case TintProp::opacity: n.offsetOpacity *= v; break;
    case TintProp::screenR: n.offsetScreenTint.x += v; break;
    case TintProp::screenG: n.offsetScreenTint.y += v; break;
    case TintProp::screenB: n.offsetScreenTint.z += v; break;
    }
    return true;
}
template <class T>
float getTintProp(const T& n, TintProp p) {
    switch (p) {
    case TintProp::none: break;
    case TintProp::tintR: return n.offsetTint.x;
    case TintProp::tintG: return n.offsetTint.y;
    case TintProp::tintB: return n.offsetTint.z;
    case TintProp::opacity: return n.offsetOpacity;
    case TintProp::screenR: return n.offsetScreenTint.x;
    case TintProp::screenG: return n.offsetScreenTint.y;
    case TintProp::screenB: return n.offsetScreenTint.z;
    }
    return 0.0f;
}
// "blend_mode", "tint", "screenTint".
void writeBlendAndTints(JsonWriter& writer, BlendMode blendMode, svmath::vec3 tint, svmath::vec3 screenTint);

template <class T>
void resetTintOffsets(T& n) {
    n.offsetOpacity = 1.0f;
    n.offsetTint = svmath::vec3(1.0f, 1.0f, 1.0f);
    n.offsetScreenTint = svmath::vec3(0.0f, 0.0f, 0.0f);
}
}  // namespace detail

// The mask bindings of a part or composite.
struct MaskList {
    std::vector<MaskBinding> bindings;

    std::size_t maskCount() const;
    std::size_t dodgeCount() const;
    bool isMaskedBy(const Drawable* drawable) const;
    // Index of the first binding whose resolved source has that id; -1 when none.
    std::int64_t indexOf(std::uint32_t uuid) const;
    std::int64_t indexOf(const Drawable* drawable) const;
    // Keeps only the bindings whose source id names a drawable of the
    // puppet, with the source resolved; without a puppet none is kept.
    void resolve(const Node& owner);
    // After the puppet changed: every binding's source re-resolved by the
    // one rule of ReferenceIndex (a source no longer in the puppet is looked
    // up by its id; none found: the binding stays, skipped and written back).
    void relink(const ReferenceIndex& refs);
    // "masks" and the array of bindings; nothing without bindings.
    void serialize(JsonWriter& writer) const;
    // The value of "masks": null empties the list; an array replaces it with
    // its entries up to the first that does not read whole (none from that
    // one on is kept, and the error is not reported); any other kind leaves
    // the list as it was.
    void read(const JsonNode& list);
    // Runs `content` clipped by the resolved sources (bindings without one
    // are skipped); without any resolved source just `content`.
    template <class F>
    void drawMasked(F&& content) const {
        if (!beginStencil()) {
            content();
            return;
        }
        content();
        svEndMask();
    }

private:
    // svBeginMask, each resolved source's renderMask, svBeginMaskContent;
    // false (nothing done) when no binding has a resolved source.
    bool beginStencil() const;
};

class Part : public Drawable {
public:
    static constexpr std::string_view kTypeName = "Part";

    std::uint32_t uvBuffer = 0;
    float offsetMaskThreshold = 0.0f;
    float offsetOpacity = 1.0f;
    float offsetEmissionStrength = 1.0f;
    svmath::vec3 offsetTint{1.0f, 1.0f, 1.0f};
    svmath::vec3 offsetScreenTint{0.0f, 0.0f, 0.0f};
    std::array<std::shared_ptr<Texture>, 3> textures;  // albedo, emissive, bump map; each may be null
    std::vector<std::uint32_t> textureSlotIndices;     // slot indices read from a puppet file, in order
    MaskList masks;
    BlendMode blendMode = BlendMode::Normal;
    float maskThreshold = 0.5f;
    float opacity = 1.0f;
    float emissionStrength = 1.0f;
    svmath::vec3 tint{1.0f, 1.0f, 1.0f};
    svmath::vec3 screenTint{0.0f, 0.0f, 0.0f};

    // An empty mesh, no textures (the registry's factory).
    Part();
    // The first three textures go to slots 0, 1, 2; the mesh's UVs are uploaded.
    // Throws bind::Exception for a mesh whose UV count is not its vertex count.
    Part(MeshData mesh, std::span<const std::shared_ptr<Texture>> textures, std::uint32_t uuid);
    ~Part() override;

    std::string_view typeId() const override { return kTypeName; }

    std::size_t maskCount() const { return masks.maskCount(); }
    std::size_t dodgeCount() const { return masks.dodgeCount(); }
    const std::shared_ptr<Texture>& activeTexture() const { return textures[0]; }
    bool isMaskedBy(const Drawable* drawable) const { return masks.isMaskedBy(drawable); }
    std::int64_t getMaskIdx(const Drawable* drawable) const { return masks.indexOf(drawable); }
    std::int64_t getMaskIdx(std::uint32_t uuid) const { return masks.indexOf(uuid); }

    // Effective values of this frame (see the top of this header).
    svmath::vec3 effectiveMultColor() const { return detail::effectiveMultColor(tint, offsetTint); }
    svmath::vec3 effectiveScreenColor() const { return detail::effectiveScreenColor(screenTint, offsetScreenTint); }
    float effectiveOpacity() const;
    float effectiveMaskThreshold() const;
    float effectiveEmissionStrength() const { return emissionStrength * offsetEmissionStrength; }

    // --- Per frame and drawing ---

    void beginUpdate() override;
    // Nothing when disabled; else drawOne and each child's draw.
    void draw() override;
    // The colour passes clipped by the masks; nothing when disabled or the
    // mesh has no whole triangles.
    void drawOne() override;
    // The mask pass when forMasking, else the colour passes; no stencil handling.
    void drawOneDirect(bool forMasking) override;
    // Writes the part's visible shape (texels above the threshold) into the
    // stencil: 1, or 0 for a dodge mask.
    void renderMask(bool dodge) override;
    void finalize() override;
    void setOneTimeTransform(const svmath::mat4* m) override;
    // The Drawable version, then the UVs; same UV rule as the constructor.
    void rebuffer(const MeshData& mesh) override;

    // --- Bindable properties: the node's, then "tint.b|g|r", "opacity",
    // "screenTint.b|g|r", "alphaThreshold", "emissionStrength" ---

    bool hasParam(std::string_view key) const override;
    float getDefaultValue(std::string_view key) const override;
    bool setValue(std::string_view key, float value) override;
    float getValue(std::string_view key) const override;

    // --- JSON ---

    // Only readable while a binary puppet file is read (its textures are
    // slot indices of that file): otherwise throws JsonException
    // "Loading from texture path is deprecated.". Refuses a texture index
    // outside the file's textures and a UV count unlike the vertex count.
    JsonResult deserializeFromJson(const JsonNode& value) override;
    // The node's partial keys and "textureUUIDs" (runtime ids, 4294967295 for
    // an empty slot).
    void serializePartial(JsonWriter& writer, bool recursive) const override;

    // Where the colour and mask passes place the mesh: the model matrix (the
    // dynamic matrix, times the one-time transform when set) and the full
    // matrix of a model (camera * puppet transform * model).
    svmath::mat4 modelMatrix();
    svmath::mat4 mvpOf(const svmath::mat4& model) const;

protected:
    void serializeSelfImpl(JsonWriter& writer, bool recursive) const override;

private:
    void uploadUVs();
    void bindTextures() const;
    void stageDraw() const;
    void setupShaderStage(int stage, const svmath::mat4& model);
    void drawColor();
    void drawMaskPass();
};

// Registers "Part", builds the four part programs and the immediate-mode
// buffers. Run by initRenderer.
void svInitPart();

// A quad part showing the whole texture, centred on its origin: vertices
// (-(w/2), -(h/2)) to (w/2, h/2) with integer halves, a fresh id, the name.
std::unique_ptr<Part> svCreateSimplePart(std::shared_ptr<Texture> texture, std::string_view name);
Part* svCreateSimplePart(std::shared_ptr<Texture> texture, Node& parent, std::string_view name);
std::unique_ptr<Part> svCreateSimplePart(const ShallowTexture& image, std::string_view name);
// Decodes the file; the path is the name.
std::unique_ptr<Part> svCreateSimplePart(const std::string& path);

// Immediate draws of a texture as a quad (no mask, no deformation), with the
// one-pass part program; they set its "offset" to (0, 0).
// At the part's position with its base opacity, tint and screen tint.
void svDrawTextureAtPart(const Texture& texture, Part& part);
void svDrawTextureAtPosition(const Texture& texture, svmath::vec2 position, float opacity = 1.0f,
                             svmath::vec3 color = svmath::vec3(1, 1, 1),
                             svmath::vec3 screenColor = svmath::vec3(0, 0, 0));
// `area` (x, y, width, height) in puppet space; the uv area's four values
// are the left, top, right and bottom texture coordinates. Null shader: the
// part program; null camera: the library's camera.
void svDrawTextureAtRect(const Texture& texture, svmath::rect area, svmath::rect uvs, float opacity = 1.0f,
                         svmath::vec3 color = svmath::vec3(1, 1, 1), svmath::vec3 screenColor = svmath::vec3(0, 0, 0),
                         Shader* shader = nullptr, Camera* camera = nullptr);

}  // namespace sv
