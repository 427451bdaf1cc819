#include "bind/gl_program.hpp"

#include <vector>

namespace bind {

namespace {

// The info log of a stage or program: what the driver wrote, held to the
// length it announced.
template <class GetIv, class GetLog>
std::string infoLog(GLuint object, GetIv getIv, GetLog getLog) {
    GLint length = 0;
    getIv(object, GL_INFO_LOG_LENGTH, &length);
    if (length < 1) return {};
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1, '\0');
    GLsizei written = 0;
    getLog(object, length, &written, buffer.data());
    if (written < 0) written = 0;
    if (written > length) written = length;
    std::string text(buffer.data(), static_cast<std::size_t>(written));
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

// The status `statusName` of a compiled stage or linked program and its log.
template <class GetIv, class GetLog>
GLBuild verdict(GLuint object, GLenum statusName, GetIv getIv, GetLog getLog) {
    GLint status = GL_FALSE;
    getIv(object, statusName, &status);
    return GLBuild{object, status == GL_TRUE, infoLog(object, getIv, getLog)};
}

}  // namespace

GLBuild compileGLStage(GLenum kind, std::string_view source) {
    const GLuint stage = glCreateShader(kind);
    if (stage == 0) return {};
    const GLchar* text = source.data();
    const GLint length = static_cast<GLint>(source.size());
    glShaderSource(stage, 1, &text, &length);
    glCompileShader(stage);
    return verdict(stage, GL_COMPILE_STATUS, glGetShaderiv, glGetShaderInfoLog);
}

GLBuild linkGLProgram(GLuint vertexStage, GLuint fragmentStage) {
    const GLuint program = glCreateProgram();
    if (program == 0) return {};
    glAttachShader(program, vertexStage);
    glAttachShader(program, fragmentStage);
    glLinkProgram(program);
    return verdict(program, GL_LINK_STATUS, glGetProgramiv, glGetProgramInfoLog);
}

}  // namespace bind
