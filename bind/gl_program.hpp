#pragma once
// Building GL programs: one stage compiled, or a program linked from two
// stages, with the driver's verdict and info log, for callers that report a
// failure their own way. Needs OpenGL loaded and a context current.

#include <string>
#include <string_view>

#include "bind/gl.hpp"

namespace bind {

struct GLBuild {
    GLuint object = 0;  // 0 when the driver made none
    bool ok = false;    // compiled or linked
    std::string log;    // the driver's info log, without zero bytes at its end; may be empty
};

// Creates and compiles one stage of `kind` from the bytes of `source`.
GLBuild compileGLStage(GLenum kind, std::string_view source);

// Creates a program, attaches both stages and links it.
GLBuild linkGLProgram(GLuint vertexStage, GLuint fragmentStage);

}  // namespace bind
