#pragma once
// The puppet library's shader: one OpenGL program built from a vertex and a
// fragment source, with typed uniform setters. Separate from the engine's.
//
// Also the GLSL texts of the programs that draw parts, masks and composites
// into the layered scene target (colour attachments 0 albedo, 1 emissive,
// 2 bump; every colour premultiplied by alpha). The modules that own those
// programs build them at start-up; see the comment of each text for its
// inputs, uniforms and outputs.

#include <cstdint>
#include <string>
#include <string_view>

#include "svmath/linalg.hpp"

namespace sv {

class Shader {
public:
    // Compiles the vertex stage, then the fragment stage, then links them.
    // A stage or the program whose status is false throws bind::Exception
    // with the driver's info log, or "Shader compile failed" / "Shader link
    // failed" when the log is empty; nothing of the failed build is left
    // behind. Needs a current GL context.
    Shader(std::string_view vertexSource, std::string_view fragmentSource);
    // Detaches both stages and deletes the program and the stages.
    ~Shader();
    Shader(Shader&& other) noexcept;
    Shader& operator=(Shader&& other) noexcept;
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    void use() const;
    // -1 when the program has no active uniform of that name.
    std::int32_t getUniformLocation(const char* name) const;
    std::int32_t getUniformLocation(const std::string& name) const { return getUniformLocation(name.c_str()); }

    // The setters act on the program in use, whatever object they are called
    // on: `use` the program first. Location -1 sets nothing (GL rule).
    void setUniform(std::int32_t location, bool value) const;
    void setUniform(std::int32_t location, int value) const;
    void setUniform(std::int32_t location, float value) const;
    void setUniform(std::int32_t location, svmath::vec2 value) const;
    void setUniform(std::int32_t location, svmath::vec3 value) const;
    void setUniform(std::int32_t location, svmath::vec4 value) const;
    // Row-major matrices go up with the transpose flag set.
    void setUniform(std::int32_t location, const svmath::mat4& value) const;

    std::uint32_t program() const { return program_; }

private:
    void release() noexcept;

    std::uint32_t program_ = 0;
    std::uint32_t fragmentShader_ = 0;
    std::uint32_t vertexShader_ = 0;
};

// Part vertex stage, shared by the four part programs. Uniforms "mvp" (mat4)
// and "offset" (vec2); inputs "verts" (0), "uvs" (1), "deform" (2), all vec2;
// position mvp * (verts - offset + deform, 0, 1); passes "texUVs" = uvs.
extern const char* const partVertexSource;
// One-pass part: samplers "albedo", "emissive", "bumpmap"; uniforms "opacity",
// "multColor", "screenColor", "emissionStrength" (default 1); outputs
// "outAlbedo" (0), "outEmissive" (1), "outBump" (2).
extern const char* const partFragmentSource;
// First stage of advanced blending: "outAlbedo" (0) only, from "albedo" with
// "opacity", "multColor", "screenColor". Declares blend_support_all_equations
// when the compiler offers GL_KHR_blend_equation_advanced.
extern const char* const partStage1FragmentSource;
// Second stage: "outEmissive" (1) and "outBump" (2), weighted by the texel's
// alpha alone ("opacity" declared, unused).
extern const char* const partStage2FragmentSource;
// A part drawn into the stencil: sampler "tex", uniform "threshold"; discards
// texels whose alpha is at most the threshold, writes opaque white.
extern const char* const partMaskFragmentSource;
// The Mask node: uniforms "mvp", "offset"; input "verts" (0); position
// mvp * (verts - offset, 0, 1); writes opaque black.
extern const char* const maskVertexSource;
extern const char* const maskFragmentSource;
// Composite vertex stage: inputs "verts" (0) and "uvs" (1) already in clip
// space ("mvp" declared, unused); passes "texUVs".
extern const char* const compositeVertexSource;
// The composite target onto the main target: samplers "albedo", "emissive",
// "bumpmap"; uniforms "opacity", "multColor", "screenColor"; three outputs.
extern const char* const compositeFragmentSource;
// A composite drawn into the stencil: sampler "tex", uniforms "threshold",
// "opacity"; discards where alpha * opacity is at most the threshold.
extern const char* const compositeMaskFragmentSource;

}  // namespace sv
