/*
 * Walks the driver's indexed extension list, skips null names, and stops at the first exact match;
 * without one the answer is false.
 */
#include "suvela2d/core/glext.hpp"

#include <cstring>

#include "bind/gl.hpp"

namespace sv {

bool svcContextOffers(const char* extension) {
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const auto* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (name && std::strcmp(name, extension) == 0) return true;
    }
    return false;
}

}  // namespace sv
