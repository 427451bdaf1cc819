#pragma once
// Drawable: the abstract node class of everything with a triangle mesh. It
// owns the mesh, its three GL buffers (16-bit indices, vec2 positions, vec2
// per-vertex deformation offsets), the frame's summed deformation with the
// DeformationStack that collects it, and the world-space bounds. Part,
// MeshGroup and Mask derive from it.
//
// Also here: the vertex array shared by every drawable draw, the bounds
// switch, and the stencil protocol of masked parts and composites:
//
//     svBeginMask(hasMasks);      // hasMasks: at least one binding of mode Mask
//     for each mask binding: binding.maskSrc->renderMask(binding.mode == MaskingMode::DodgeMask);
//     svBeginMaskContent();
//     ... draw the content ...
//     svEndMask();
//
// Frame protocol (driven by the node tree): beginUpdate zeroes the
// deformation; parameter bindings push deformations into deformationStack;
// update runs preProcess, the stack's update (updateDeform: length check,
// postProcess, upload, bounds), the children, and updateDeform once more.
//
// GL: the constructors generate the buffers, so a drawable is made with the
// puppet library's GL context current; the destructor deletes them.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "suvela2d/core/meshdata.hpp"
#include "suvela2d/core/nodes/defstack.hpp"
#include "suvela2d/core/nodes/node.hpp"
#include "svmath/linalg.hpp"

namespace sv {

class Drawable;

// Sums the deformations pushed in a frame into its drawable's deformation.
class DeformationStack {
public:
    explicit DeformationStack(Drawable& parent) : parent_(&parent) {}

    // Every offset of the drawable back to (0, 0).
    void preUpdate();
    // Adds d's offsets; bind::Exception("Mismatched lengths") (nothing added)
    // when d and the drawable's deformation differ in length.
    void push(const Deformation& d);
    // Has the drawable upload the sum (refreshDeform).
    void update();

private:
    Drawable* parent_;
};

class Drawable : public Node {
public:
    static constexpr std::string_view kTypeName = "Drawable";

    std::uint32_t indexBuffer = 0;
    std::uint32_t vertexBuffer = 0;
    std::uint32_t deformBuffer = 0;
    MeshData data;
    std::vector<svmath::vec2> deformation;  // this frame's summed offsets, one per vertex
    svmath::vec4 bounds;                    // world (left, top, right, bottom); NaN until computed
    DeformationStack deformationStack{*this};

    // An empty mesh; generates the buffers, uploads nothing.
    Drawable();
    // Keeps a copy of the mesh; uploads indices and vertices; zero offsets.
    explicit Drawable(MeshData mesh);
    Drawable(MeshData mesh, std::uint32_t uuid);
    ~Drawable() override;

    std::string_view typeId() const override { return kTypeName; }
    bool isDrawable() const noexcept override { return true; }

    // --- Mesh and buffers ---

    std::vector<svmath::vec2>& vertices() { return data.vertices; }
    MeshData& getMesh() { return data; }
    // Uploads the indices (GL_STATIC_DRAW).
    void updateIndices();
    // Uploads the vertices (GL_DYNAMIC_DRAW), resets the deformation to zeros
    // and runs updateDeform.
    void updateVertices();
    void refresh() { updateVertices(); }
    void refreshDeform() { updateDeform(); }
    void notifyDeformPushed(const Deformation& d) { onDeformPushed(d); }
    // Draws the mesh's triangles from indexBuffer (the vertex attributes are
    // the caller's).
    void bindIndex() const;
    // Takes the mesh, uploads indices and vertices, zero offsets of the new
    // count, updateDeform.
    virtual void rebuffer(const MeshData& mesh);

    // --- Per frame ---

    void beginUpdate() override;
    void update() override;
    void preProcess() override;
    void postProcess() override;
    // Checks the deformation against the vertex count ("Data length mismatch
    // for <name>, ..."), runs postProcess, uploads the deformation and
    // updates the bounds.
    virtual void updateDeform();
    virtual void onDeformPushed(const Deformation&) {}
    // Writes the drawable's shape into the stencil buffer (1, or 0 for a
    // dodge mask).
    virtual void renderMask(bool dodge) = 0;
    void drawOne() override {}
    virtual void drawOneDirect(bool) {}

    // --- Bounds and debugging ---

    // Only when svSetUpdateBounds(true): the world bounds of the deformed mesh.
    virtual void updateBounds();
    // The rectangle of bounds, when bounds generation is on and the mesh has vertices.
    void drawBounds() override;
    // The deformed mesh's edges / vertices with getDynamicMatrix.
    virtual void drawMeshLines();
    virtual void drawMeshPoints();

    // --- JSON: the node record plus "mesh" ---

    JsonResult deserializeFromJson(const JsonNode& value) override;

protected:
    void serializeSelfImpl(JsonWriter& writer, bool recursive) const override;
    svmath::vec4 ownBounds() override { return bounds; }

private:
    void generateBuffers();
    void uploadMesh();
    void uploadVertices();
    // Runs a position filter on the mesh and the deformation.
    void runDrawableFilter(const NodeFilter& filter);
    // Debug copies of the deformed mesh, reused between draws.
    std::vector<svmath::vec3> debugPoints_;
};

// The vertex array bound for every drawable draw.
void svInitDrawable();
void svcDrawableBindVAO();
// Whether drawables compute their bounds each frame (off at start).
void svSetUpdateBounds(bool generate);
bool svGetUpdateBounds();

// The stencil protocol (see the top of this header).
void svBeginMask(bool hasMasks);
void svBeginMaskContent();
void svEndMask();
// Around a mask source's shape draw (its renderMask): colour writes off, and
// every fragment drawn writes 1 (0 for a dodge mask) into the stencil; then
// colour writes back on.
void svBeginMaskShape(bool dodge);
void svEndMaskShape();

}  // namespace sv
