/*
 * Holds the GLSL sources and turns a vertex and fragment pair into a linked program. The
 * constructor compiles both stages, then links them, passing each result through verified, which
 * logs the outcome and hands back the GL object. The setters write to whichever program is
 * current, so use() has to come before setUniform.
 */
#include "engine/render/shader.hpp"

#include "bind/gl.hpp"
#include "bind/gl_program.hpp"
#include "engine/core/log.hpp"

namespace ov {

// GLSL allows only comments and white space before #version, so the leading comment block is legal
// there.
const char* const texturedVertexSource = R"(/*
    Textured 2D vertices: positions in logical units, texture coordinates
    in texels, one colour per vertex.
*/
#version 330
uniform mat4 vp;
layout(location = 0) in vec2 verts;
layout(location = 1) in vec2 uvs;
layout(location = 2) in vec4 color;

out vec2 texUVs;
out vec4 exColor;

void main() {
    gl_Position = vp * vec4(verts.x, verts.y, 0, 1);
    texUVs = uvs;
    exColor = color;
}
)";

// The fragment stages that read texels of `tex` at texture coordinates
// given in texels.
#define OV_TEXEL_FRAGMENT_HEAD                        \
    "\n#version 330\n"                                \
    "in vec2 texUVs;\n"                                \
    "in vec4 exColor;\n"                               \
    "out vec4 outColor;\n"                             \
    "\n"                                               \
    "uniform sampler2D tex;\n"                         \
    "\n"                                               \
    "void main() {\n"                                  \
    "    vec2 texSize = vec2(textureSize(tex, 0));\n"

// The shared head starts with a newline because a # directive must be the first thing on its line.
// Texel 32 of a 128 wide texture becomes coordinate 0.25.
const char* const spriteFragmentSource = R"(/*
    Sprite batch: texel coordinates are normalised here.
*/)" OV_TEXEL_FRAGMENT_HEAD R"(    outColor = texture(tex, texUVs / texSize) * exColor;
}
)";

// Coverage 0.5 with a white vertex colour gives (0.5, 0.5, 0.5, 0.5), which suits the GL_ONE
// source factor set in Font::flush.
const char* const fontFragmentSource = R"(/*
    Fonts: single-channel glyph coverage becomes premultiplied white.
*/)" OV_TEXEL_FRAGMENT_HEAD R"(    float r = texture(tex, texUVs / texSize).r;
    outColor = vec4(r, r, r, r) * exColor;
}
)";

#undef OV_TEXEL_FRAGMENT_HEAD

const char* const particleVertexSource = R"(/*
    Particles: point sprites.
*/
#version 330
uniform mat4 vp;
uniform float size;
layout(location = 0) in vec2 verts;
layout(location = 1) in vec4 color;
layout(location = 2) in float scale;

out vec4 exColor;

void main() {
    exColor = color;
    gl_Position = vp * vec4(verts.x, verts.y, 0, 1);
    gl_PointSize = size * scale;
}
)";

// gl_PointCoord already runs from 0 to 1 across the point, so no division by the texture size is
// needed.
const char* const particleFragmentSource = R"(/*
    Particles: the texture over the point's square.
*/
#version 330
uniform sampler2D tex;
in vec4 exColor;
out vec4 outColor;

void main() {
    outColor = texture(tex, gl_PointCoord.st) * exColor;
}
)";

namespace {

constexpr const char* shaderTag = "Engine::Shader";

// The verdict: a failed build is fatal (with the log, or a text of its own
// when the driver gives none); a log after success is only a warning.
GLuint verified(const bind::GLBuild& build, const char* failure) {
    if (!build.ok) ovLog().fatal(shaderTag, build.log.empty() ? failure : build.log);
    if (!build.log.empty()) ovLog().warn(shaderTag, build.log);
    return build.object;
}

}  // namespace

Shader::Shader(const std::string& vertexSource, const std::string& fragmentSource) {
    vertexShader_ = verified(bind::compileGLStage(GL_VERTEX_SHADER, vertexSource),
                             "The vertex shader could not be compiled.");
    fragmentShader_ = verified(bind::compileGLStage(GL_FRAGMENT_SHADER, fragmentSource),
                               "The fragment shader could not be compiled.");
    program_ = verified(bind::linkGLProgram(vertexShader_, fragmentShader_),
                        "The shader program could not be linked.");
}

Shader::~Shader() {
    // Detaching needs the program to exist, so it comes before glDeleteProgram. A shader that is
    // still attached would only be flagged for deletion, not freed.
    glDetachShader(program_, vertexShader_);
    glDetachShader(program_, fragmentShader_);
    glDeleteProgram(program_);
    glDeleteShader(fragmentShader_);
    glDeleteShader(vertexShader_);
}

void Shader::use() { glUseProgram(program_); }

std::int32_t Shader::getUniformLocation(const std::string& name) {
    // The result is -1 for a name that is not an active uniform, and glUniform calls silently
    // ignore -1, so a misspelt name raises no error.
    return glGetUniformLocation(program_, name.c_str());
}

void Shader::setUniform(std::int32_t location, bool value) { glUniform1i(location, value ? 1 : 0); }
void Shader::setUniform(std::int32_t location, int value) { glUniform1i(location, value); }
void Shader::setUniform(std::int32_t location, float value) { glUniform1f(location, value); }
void Shader::setUniform(std::int32_t location, svmath::vec2 value) {
    glUniform2f(location, value.x, value.y);
}
void Shader::setUniform(std::int32_t location, svmath::vec3 value) {
    glUniform3f(location, value.x, value.y, value.z);
}
void Shader::setUniform(std::int32_t location, svmath::vec4 value) {
    glUniform4f(location, value.x, value.y, value.z, value.w);
}
void Shader::setUniform(std::int32_t location, const svmath::mat4& value) {
    // Without GL_TRUE the matrix would arrive transposed and vp * vec4 in the shaders would
    // misplace every vertex.
    glUniformMatrix4fv(location, 1, GL_TRUE, value.ptr());
}

}  // namespace ov
