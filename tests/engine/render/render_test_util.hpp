#pragma once
// Helpers shared by the renderer and texture tests.

#include <functional>
#include <string>

#include "bind/exception.hpp"
#include "engine/render/texture/texture.hpp"

namespace ov::test {

// The message of the exception the call throws, or "no exception".
inline std::string messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const bind::Exception& e) {
        return e.what();
    }
    return "no exception";
}

// An integer parameter of a texture (it is bound to unit 0 for the query).
// Needs the GL header included before this one.
#ifdef GL_TEXTURE_2D
inline GLint textureParameter(const Texture& t, GLenum name) {
    const_cast<Texture&>(t).bind(0);
    GLint v = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &v);
    return v;
}
#endif

}  // namespace ov::test
