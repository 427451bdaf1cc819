// MeshGroup: a drawable that shows nothing itself; its triangle mesh is a
// deformation lattice for the nodes below it. Each frame the group measures
// how each of its triangles was deformed (by parameters and physics, through
// the ordinary drawable deformation) and moves the vertices of the drawables
// below it, and the positions of other nodes below it, as the triangle that
// contains them moved. It does so through the position filters of its
// children (preProcessHook / postProcessHook), which they run in their own
// pre- or post-processing after the group's update refreshed the triangles.
// A lookup grid over the undeformed mesh (one 16-bit triangle number per
// integer point of its bounds) finds the containing triangle in one step.
//
// Modes: outside dynamic mode the displacement is carried back into the
// child's own space as an extra deformation; in dynamic mode a drawable child
// is mapped from its deformed shape and drawn with the group's world matrix.
//
// Puppet files are outside input: a mesh whose bounds are not finite, whose
// grid would exceed kMaxGridCells points (or whose triangles would take more
// than kMaxGridTests point tests to fill it), or whose indices name vertices
// it does not have is refused with a warning on standard error naming the
// group, and the group then moves nothing; triangles beyond kMaxTriangles are
// ignored with a warning.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "suvela2d/core/nodes/drawable.hpp"
#include "svmath/linalg.hpp"

namespace sv {

class Parameter;
class ParameterBinding;

struct Triangle {
    svmath::mat3 offsetMatrices;   // undeformed point -> (s, t, 1) in the triangle's frame
    svmath::mat3 transformMatrix;  // undeformed point -> where this frame's deformation carried it
};

class MeshGroup : public Drawable {
public:
    static constexpr std::string_view kTypeName = "MeshGroup";
    // Triangle numbers are 16-bit (0 marks "none").
    static constexpr std::size_t kMaxTriangles = 65535;
    static constexpr double kMaxGridCells = 67108864.0;   // 2^26
    static constexpr double kMaxGridTests = 134217728.0;  // 2^27

    std::vector<std::uint16_t> bitMask;  // triangle number + 1 per grid point, 0 for none
    svmath::vec4 meshBounds;             // integer (left, top, right, bottom) of the undeformed mesh
    std::vector<Triangle> triangles;
    std::vector<svmath::vec2> transformedVertices;
    svmath::mat4 forwardMatrix;  // the group's world matrix this frame
    svmath::mat4 inverseMatrix;
    bool translateChildren = true;  // JSON "translate_children"
    bool precalculated = false;     // meshBounds, triangles and bitMask are valid
    bool dynamic = false;           // JSON "dynamic_deformation"

    MeshGroup();
    explicit MeshGroup(MeshData mesh);
    MeshGroup(MeshData mesh, std::uint32_t uuid);
    ~MeshGroup() override;

    std::string_view typeId() const override { return kTypeName; }
    bool isMeshGroup() const noexcept override { return true; }

    // The filter the children run: maps their points through the triangle
    // under each (see the header comment). Without a valid cache it returns
    // no positions and the child keeps what it had.
    virtual NodeFilterResult filterChildren(std::span<const svmath::vec2> vertices,
                                            std::span<svmath::vec2> deformation, const svmath::mat4& m);
    // Builds meshBounds, triangles and the grid from the undeformed mesh and
    // installs the filters on the children.
    virtual void precalculate();
    // Bakes the group's "deform" bindings into its children's bindings, removes
    // them and drops the group's mesh. Nothing in dynamic mode or without
    // indices. For each parameter every keypoint's new child values are
    // computed from the children's values as they were before the bake, and
    // only then written: a write re-interpolates the unset keypoints, which
    // must not feed the displacement of a later keypoint.
    virtual void applyDeformToChildren(const std::vector<std::shared_ptr<Parameter>>& parameters);
    virtual void switchMode(bool dynamicMode);
    virtual bool getTranslateChildren() const { return translateChildren; }
    virtual void setTranslateChildren(bool value);
    virtual void clearCache();

    void rebuffer(const MeshData& mesh) override;
    void preProcess() override;
    // Runs the pre-process step (done already this frame): a post-process
    // filter an enclosing dynamic group installs on a group does not run.
    void postProcess() override;
    void update() override;
    // The children only.
    void draw() override { Node::draw(); }
    void renderMask(bool) override {}
    void setupChild(Node& child) override;

    // The drawable record, then "dynamic_deformation" and "translate_children"
    // (each when present; a record without "translate_children" reads false).
    JsonResult deserializeFromJson(const JsonNode& value) override;

protected:
    void serializeSelfImpl(JsonWriter& writer, bool recursive) const override;

private:
    // Installs this group's filters on the node and its subtree.
    void setGroup(Node& node);
    // Every triangle's transformMatrix from transformedVertices.
    void updateTriangles();
    void updateMatrices();
    // Queues the child values of keypoint k into bakeWrites_ (nothing written yet).
    void transferChildren(Node& node, Parameter& parameter, svmath::vec2u k);
    // The cache as a group without a grid, with a warning.
    void refuse(const std::string& why);

    std::size_t gridWidth_ = 0;
    bool refused_ = false;  // the mesh was refused; no retry until the cache is cleared
    // The children's filters hold this weakly, so that a child that outlives
    // the group (moved elsewhere) finds its filter gone instead of calling a
    // destroyed group.
    std::shared_ptr<MeshGroup*> self_;
    // One keypoint value a bake writes once the parameter's keypoints are all read.
    struct BakeWrite {
        ParameterBinding* binding;  // a deformation binding when offsets is used, else a value binding
        svmath::vec2u k;
        std::vector<svmath::vec2> offsets;
        float value = 0.0f;
    };
    std::vector<BakeWrite> bakeWrites_;
};

// Registers "MeshGroup" (the renderer's start-up does).
void svInitMeshGroup();

}  // namespace sv
