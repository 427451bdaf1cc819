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

}  // namespace

GLBuild compileGLStage(GLenum kind, std::string_view source) {
    GLBuild out;
    out.object = glCreateShader(kind);
    if (out.object == 0) return out;
    const GLchar* text = source.data();
    const GLint length = static_cast<GLint>(source.size());
    glShaderSource(out.object, 1, &text, &length);
    glCompileShader(out.object);
    GLint status = GL_FALSE;
    glGetShaderiv(out.object, GL_COMPILE_STATUS, &status);
    out.ok = status == GL_TRUE;
    out.log = infoLog(out.object, glGetShaderiv, glGetShaderInfoLog);
    return out;
}

GLBuild linkGLProgram(GLuint vertexStage, GLuint fragmentStage) {
    GLBuild out;
    out.object = glCreateProgram();
    if (out.object == 0) return out;
    glAttachShader(out.object, vertexStage);
    glAttachShader(out.object, fragmentStage);
    glLinkProgram(out.object);
    GLint status = GL_FALSE;
    glGetProgramiv(out.object, GL_LINK_STATUS, &status);
    out.ok = status == GL_TRUE;
    out.log = infoLog(out.object, glGetProgramiv, glGetProgramInfoLog);
    return out;
}

}  // namespace bind
