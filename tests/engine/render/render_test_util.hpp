#pragma once
// Helpers shared by the renderer and texture tests.

#include <functional>
#include <string>

#include "bind/exception.hpp"
#include "engine/render/texture/texture.hpp"
#include "tests/support/message_of.hpp"

namespace ov::test {

// The message of the bind::Exception the call throws, or "no exception".
inline std::string messageOf(const std::function<void()>& f) { return ovtest::messageOf<bind::Exception>(f); }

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
