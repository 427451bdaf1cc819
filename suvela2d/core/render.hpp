#pragma once
// The puppet library's layered off-screen scene target and the scene calls.
//
// Every puppet draws into the main framebuffer, whose colour attachments are
// 0 albedo, 1 emissive and 2 bump (premultiplied colour; every scene draw
// blends with GL_ONE, GL_ONE_MINUS_SRC_ALPHA) plus a depth-stencil buffer
// for masks. A second framebuffer of the same shape takes the drawing of
// composite nodes. svDrawScene puts the albedo layer onto whatever
// framebuffer the host has bound. All calls come from the thread whose GL
// context svInit ran on; every call but svGetViewport and
// svViewportDataLength needs initRenderer to have run (else bind::Exception).
//
// The GL objects, shaders and settings live in one object made by
// initRenderer and never destroyed, so nothing GL is released by a static
// destructor after the window is gone.

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "suvela2d/core/shader.hpp"
#include "suvela2d/math/camera.hpp"
#include "svmath/linalg.hpp"

namespace sv {

class Puppet;

// A pass of the scene: a program over the three scene layers, with a cache
// of its uniform locations.
class PostProcessingShader {
public:
    // Makes the shader current and points its samplers "albedo", "emissive"
    // and "bumpmap" at texture units 0, 1 and 2.
    explicit PostProcessingShader(Shader shader);

    // The cached location, or the program's location of the name (cached).
    std::int32_t getUniform(const std::string& name);
    // Whether the name is in the cache (the program is not asked).
    bool hasUniform(const std::string& name) const;

    Shader& shader() { return shader_; }

private:
    std::unordered_map<std::string, std::int32_t> uniformCache_;
    Shader shader_;
};

// Runs the renderer's start-up once per process: blending probe, node types,
// drawable and mask set-up, debug drawing, camera, clear colour (0, 0, 0, 0),
// the scene programs, the two framebuffers, and svSetViewport(640, 480).
// A later call does nothing.
void initRenderer();
// Whether initRenderer has run.
bool svRendererReady();

// Sizes the scene targets (w by h pixels) and sets the GL viewport; the same
// size as before does nothing. Negative sizes are taken as 0.
void svSetViewport(std::int32_t width, std::int32_t height);
// The stored size; (0, 0) before start-up.
void svGetViewport(std::int32_t& width, std::int32_t& height);
// Bytes of an RGBA dump of the albedo layer: width * height * 4.
std::int64_t svViewportDataLength();

// Bracket the drawing of puppets: svBeginScene binds the main target, clears
// albedo to the clear colour and emissive/bump to (0, 0, 0, 1), turns
// blending on and depth test and culling off; svEndScene binds framebuffer 0
// and restores depth test and culling.
void svBeginScene();
void svEndScene();

// --- A scene pass over parts of the target ---
//
// Clearing the three layers and compositing the albedo layer cost a software
// renderer a full-screen pass each, however little of the screen the puppets
// cover. A pass can be limited to rectangles of the target instead: only
// they are cleared and put on screen by svDrawScene, and every draw up to
// svEndScene (masks and composites included) is scissored to the box around
// them. Elsewhere the layers keep what earlier frames left (or whatever the
// draws made of it between the rectangles), which svDrawScene,
// svPostProcessScene and svDumpViewport clear before they read it, so every
// result is the one of the full pass: its clears leave only transparent
// pixels beyond what the puppets draw, and a draw's transparent pixels
// blended onto transparent ones give transparent pixels in every blend mode.
// Someone reading the layers directly (svGetRenderImage) after a limited
// pass sees the old pixels outside the rectangles.

// A rectangle of the scene target in pixels, counted the GL way: x and y of
// the bottom-left corner (row 0 is the bottom), then width and height.
using SceneRect = svmath::vec4i;

// The whole target: (0, 0, width, height).
SceneRect svSceneWhole();

// The rectangles of the target that drawing these puppets, as they stand
// after Puppet.update, can change: per puppet the box of every part's mesh
// (deformed, through the camera, the puppet's transform and the part's own
// matrices, whether or not the part is drawn this frame), widened by a few
// pixels, with a ring of its outermost pixels left clear, and clipped to the
// target; overlapping boxes are merged into one. None when no part has a
// vertex on the target; the whole target alone when that cannot be told (a
// vertex that is not finite) or when a composite changes pixels beyond its
// parts (its quad spans the target: the blend mode DestinationIn clears the
// emissive and bump layers under its transparent pixels).
std::vector<SceneRect> svSceneCoverage(std::span<Puppet* const> puppets);

// svBeginScene limited to the rectangles (clipped to the target; overlapping
// ones merged into their box). The whole target is the plain svBeginScene,
// and so is any list while the clear colour is not transparent (the full
// pass would show it everywhere).
void svBeginScene(std::span<const SceneRect> regions);
// The rectangles the last svBeginScene cleared: the whole target alone after
// the plain call, a resize, or a read that cleared the rest.
std::span<const SceneRect> svSceneRegions();

// Switch drawing to the composite target (cleared to transparent) and back
// to the main target. Nested begins and unmatched ends do nothing.
void svBeginComposite();
void svEndComposite();
// Binds the composite layers to texture units 0, 1 and 2 (unit 2 left active).
void svcCompositePrepareRender();

// Draws the albedo layer over `area` = (x, y, width, height) pixels of the
// bound framebuffer, with the GL viewport set to that rectangle (x, y
// counted as GL counts them, from the bottom left). The texture's bottom row
// lands at the area's bottom edge. After a limited pass, with an area of the
// target's own size, only the rectangles are drawn, each less its outermost
// ring of pixels where it does not reach the target's edge (the full pass
// would add transparent pixels there, which change nothing; svSceneCoverage
// keeps that ring clear); with any other area the layers are cleared outside
// the rectangles first and the whole quad is drawn.
void svDrawScene(svmath::vec4 area);

// Runs the post-processing stack over the main target (nothing when empty).
void svPostProcessScene();
// Appends the lighting pass (ambient light, emission and bloom).
void svPostProcessingAddBasicLighting();
std::vector<PostProcessingShader>& svGetPostProcessingStack();

// The camera that parts, masks and debug drawing use; initial values at
// start-up (position (0, 0), rotation 0, scale (1, 1)).
Camera& svGetCamera();
void svSetCamera(const Camera& camera);
// The camera's matrix for the current viewport size.
svmath::mat4 svCameraMatrix();

void svGetClearColor(float& r, float& g, float& b, float& a);
void svSetClearColor(float r, float g, float b, float a);
// The "ambientLight" of the scene passes; (1, 1, 1) at start.
svmath::vec3& svSceneAmbientLight();

std::uint32_t svGetFramebuffer();     // main framebuffer
std::uint32_t svGetRenderImage();     // main albedo texture
std::uint32_t svGetCompositeImage();  // composite albedo texture

// Reads the albedo layer into `dest` as RGBA bytes, top row first. A
// destination shorter than svViewportDataLength() throws bind::Exception
// "Invalid data destination length for svDumpViewport" and reads nothing.
void svDumpViewport(std::span<std::uint8_t> dest);

// The GLSL of the scene passes (one vertex stage for both).
extern const char* const sceneVertexSource;
extern const char* const sceneCopyFragmentSource;
extern const char* const sceneLightingFragmentSource;

}  // namespace sv
