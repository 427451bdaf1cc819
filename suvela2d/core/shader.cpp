/*
 * Builds an OpenGL program from two source texts, owns its three GL handles, and supplies the GLSL
 * for parts, masks and composites. Construction compiles both stages and links them; failure at
 * any step releases what exists and throws. Handles pass between objects by move, with 0 marking
 * an empty one, so release can run on any object. To draw, a caller uses the program, looks up
 * locations and then sets uniforms, since the setters reach whichever program is current.
 */
#include "suvela2d/core/shader.hpp"

#include <utility>
#include <string>

#include "bind/exception.hpp"
#include "bind/gl.hpp"
#include "bind/gl_program.hpp"

namespace sv {

namespace {

// The driver's log, or `fallback` when it wrote none.
std::string failureText(bind::GLBuild& build, const char* fallback) {
    // Moves the log out of the build record, so call it once, on the failure path.
    return build.log.empty() ? std::string(fallback) : std::move(build.log);
}

// Creates and compiles one stage; on failure deletes it and throws.
GLuint compileStage(GLenum kind, std::string_view source) {
    // On success the caller owns the returned stage and must delete it.
    bind::GLBuild stage = bind::compileGLStage(kind, source);
    if (stage.ok) return stage.object;
    // A failed compile can still have created a shader object, which nobody else would delete.
    if (stage.object != 0) glDeleteShader(stage.object);
    throw bind::Exception(failureText(stage, "Shader compile failed"));
}

}  // namespace

Shader::Shader(std::string_view vertexSource, std::string_view fragmentSource) {
    try {
        vertexShader_ = compileStage(GL_VERTEX_SHADER, vertexSource);
        fragmentShader_ = compileStage(GL_FRAGMENT_SHADER, fragmentSource);
        bind::GLBuild program = bind::linkGLProgram(vertexShader_, fragmentShader_);
        // Stored before the status check so that the catch block can delete a program that failed
        // to link.
        program_ = program.object;  // released below when the link failed
        if (!program.ok) throw bind::Exception(failureText(program, "Shader link failed"));
    } catch (...) {
        // A destructor does not run for an object whose constructor threw. If the fragment stage
        // fails, compileStage has deleted that one, and this call deletes the vertex stage.
        release();
        throw;
    }
}

// Deleting GL objects needs their context to be current. A moved-from shader holds zeros and
// deletes nothing.
Shader::~Shader() { release(); }

// Zeroing the source leaves each handle with one owner, so it is deleted once.
Shader::Shader(Shader&& other) noexcept
    : program_(std::exchange(other.program_, 0)),
      fragmentShader_(std::exchange(other.fragmentShader_, 0)),
      vertexShader_(std::exchange(other.vertexShader_, 0)) {}

Shader& Shader::operator=(Shader&& other) noexcept {
    // Without this test, self-assignment would delete the handles it is about to keep.
    if (this != &other) {
        release();
        program_ = std::exchange(other.program_, 0);
        fragmentShader_ = std::exchange(other.fragmentShader_, 0);
        vertexShader_ = std::exchange(other.vertexShader_, 0);
    }
    return *this;
}

// GL keeps a deleted shader alive while it is attached to a program, so the stages are detached
// first. Zeroing the handles at the end makes a second call harmless.
void Shader::release() noexcept {
    if (program_ != 0) {
        if (vertexShader_ != 0) glDetachShader(program_, vertexShader_);
        if (fragmentShader_ != 0) glDetachShader(program_, fragmentShader_);
        glDeleteProgram(program_);
    }
    if (fragmentShader_ != 0) glDeleteShader(fragmentShader_);
    if (vertexShader_ != 0) glDeleteShader(vertexShader_);
    program_ = fragmentShader_ = vertexShader_ = 0;
}

void Shader::use() const { glUseProgram(program_); }

std::int32_t Shader::getUniformLocation(const char* name) const { return glGetUniformLocation(program_, name); }

// GLSL bools are set through the integer call; there is no separate GL function for them.
void Shader::setUniform(std::int32_t location, bool value) const { glUniform1i(location, value ? 1 : 0); }
// Also the setter for samplers, whose value is a texture unit number.
void Shader::setUniform(std::int32_t location, int value) const { glUniform1i(location, value); }
void Shader::setUniform(std::int32_t location, float value) const { glUniform1f(location, value); }
void Shader::setUniform(std::int32_t location, svmath::vec2 v) const { glUniform2f(location, v.x, v.y); }
void Shader::setUniform(std::int32_t location, svmath::vec3 v) const { glUniform3f(location, v.x, v.y, v.z); }
void Shader::setUniform(std::int32_t location, svmath::vec4 v) const { glUniform4f(location, v.x, v.y, v.z, v.w); }
void Shader::setUniform(std::int32_t location, const svmath::mat4& m) const {
    // GL expects column-major data by default; GL_TRUE has it transpose the matrix, so that `mvp *
    // vec4` in the shaders works on column vectors.
    glUniformMatrix4fv(location, 1, GL_TRUE, m.ptr());
}

// --- Part, mask and composite programs ----------------------------------------

// Pieces the fragment programs share: the three scene-layer outputs, the
// three layer samplers with the tint uniforms, and the screen tint.
#define SV_GLSL_LAYER_OUTPUTS \
    "layout(location = 0) out vec4 outAlbedo;\n" \
    "layout(location = 1) out vec4 outEmissive;\n" \
    "layout(location = 2) out vec4 outBump;\n"
// In screen, the tint is scaled by alpha to keep the result premultiplied: a fully transparent
// black texel stays black. For c = 0.5, screenColor = 0.2 and a = 1 it gives 1 - 0.5 * 0.8 = 0.6.
#define SV_GLSL_TINTED_LAYERS \
    "in vec2 texUVs;\n" \
    "uniform sampler2D albedo;\n" \
    "uniform sampler2D emissive;\n" \
    "uniform sampler2D bumpmap;\n" \
    "uniform float opacity;\n" \
    "uniform vec3 multColor;\n" \
    "uniform vec3 screenColor;\n" \
    "vec4 screen(vec3 c, float a) { return vec4(vec3(1.0) - (vec3(1.0) - c) * (vec3(1.0) - screenColor * a), a); }\n"

// The deformation is added before mvp, so it is in the mesh's own units: vertex 10, offset 4 and
// deform 1 give 7.
const char* const partVertexSource = R"(#version 330
uniform mat4 mvp;
uniform vec2 offset;
layout(location = 0) in vec2 verts;
layout(location = 1) in vec2 uvs;
layout(location = 2) in vec2 deform;
out vec2 texUVs;
void main() {
    gl_Position = mvp * vec4(verts.x - offset.x + deform.x, verts.y - offset.y + deform.y, 0, 1);
    texUVs = uvs;
}
)";

// Emission and bump are weighted by the final albedo alpha, which already includes opacity. Texel
// alpha 0.5 at opacity 0.5 scales both by 0.25.
const char* const partFragmentSource = "#version 330\n" SV_GLSL_LAYER_OUTPUTS SV_GLSL_TINTED_LAYERS R"(
uniform float emissionStrength = 1;
void main() {
    vec4 t = texture(albedo, texUVs);
    vec4 e = texture(emissive, texUVs);
    vec4 b = texture(bumpmap, texUVs);
    vec4 m = vec4(multColor, 1);
    outAlbedo = screen(t.rgb, t.a) * m * opacity;
    outEmissive = screen(e.rgb, t.a) * m * emissionStrength * outAlbedo.a;
    outBump = b * outAlbedo.a;
}
)";

// Writes one output because advanced blend equations do not allow drawing to several colour
// buffers. The tint is the same formula as screen, written out.
const char* const partStage1FragmentSource = R"(#version 330
#ifdef GL_KHR_blend_equation_advanced
#extension GL_KHR_blend_equation_advanced : enable
#endif
#ifdef GL_ARB_sample_shading
#extension GL_ARB_sample_shading : enable
#endif
in vec2 texUVs;
#ifdef GL_KHR_blend_equation_advanced
layout(blend_support_all_equations) out;
#endif
layout(location = 0) out vec4 outAlbedo;
uniform sampler2D albedo;
uniform float opacity;
uniform vec3 multColor;
uniform vec3 screenColor;
void main() {
    vec4 t = texture(albedo, texUVs);
    outAlbedo = vec4(vec3(1.0) - (vec3(1.0) - t.rgb) * (vec3(1.0) - screenColor * t.a), t.a) * vec4(multColor, 1) * opacity;
}
)";

// The explicit locations 1 and 2 leave albedo to the first stage, so this pass needs emissive and
// bump in those draw buffer slots.
const char* const partStage2FragmentSource = R"(#version 330
layout(location = 1) out vec4 outEmissive;
layout(location = 2) out vec4 outBump;
)" SV_GLSL_TINTED_LAYERS R"(
uniform float emissionStrength = 1;
void main() {
    vec4 t = texture(albedo, texUVs);
    vec4 e = texture(emissive, texUVs);
    vec4 b = texture(bumpmap, texUVs);
    outEmissive = screen(e.rgb, t.a) * vec4(multColor, 1) * emissionStrength * t.a;
    outBump = b * t.a;
}
)";

// A discarded fragment does not update the stencil. The comparison includes equality: at threshold
// 0.5, alpha 0.5 is dropped, and at threshold 0, fully transparent texels are still dropped.
const char* const partMaskFragmentSource = R"(#version 330
in vec2 texUVs;
out vec4 outColor;
uniform sampler2D tex;
uniform float threshold;
void main() {
    vec4 c = texture(tex, texUVs);
    if (c.a <= threshold) discard;
    outColor = vec4(1, 1, 1, 1);
}
)";

const char* const maskVertexSource = R"(#version 330
uniform mat4 mvp;
uniform vec2 offset;
layout(location = 0) in vec2 verts;
void main() {
    gl_Position = mvp * vec4(verts.x - offset.x, verts.y - offset.y, 0, 1);
}
)";

// Nothing is discarded here, so the mask's shape is the mesh itself.
const char* const maskFragmentSource = R"(#version 330
out vec4 outColor;
void main() {
    outColor = vec4(0, 0, 0, 1);
}
)";

// Positions from -1 to 1 span the viewport, whatever the camera is.
const char* const compositeVertexSource = R"(#version 330
uniform mat4 mvp;
layout(location = 0) in vec2 verts;
layout(location = 1) in vec2 uvs;
out vec2 texUVs;
void main() {
    gl_Position = vec4(verts, 0, 1);
    texUVs = uvs;
}
)";

// Emission and bump are not multiplied by alpha again, because the part programs weighted them
// when drawing into the composite target.
const char* const compositeFragmentSource = "#version 330\n" SV_GLSL_LAYER_OUTPUTS SV_GLSL_TINTED_LAYERS R"(
void main() {
    vec4 t = texture(albedo, texUVs);
    vec4 e = texture(emissive, texUVs);
    vec4 b = texture(bumpmap, texUVs);
    outAlbedo = screen(t.rgb, t.a) * vec4(multColor, 1) * opacity;
    outEmissive = screen(e.rgb, t.a) * vec4(multColor, 1);
    outBump = b;
}
)";

const char* const compositeMaskFragmentSource = R"(#version 330
in vec2 texUVs;
out vec4 outColor;
uniform sampler2D tex;
uniform float threshold;
uniform float opacity;
void main() {
    vec4 c = texture(tex, texUVs) * vec4(1, 1, 1, opacity);
    if (c.a <= threshold) discard;
    outColor = vec4(1, 1, 1, 1);
}
)";

}  // namespace sv
