#pragma once
// A module variable that no static destructor touches. exit() (called by
// Xlib on a fatal X error, by a library, or by a test) runs the destructors
// of namespace-scope objects while SDL, OpenGL and OpenAL may already be
// gone or hung; what such a variable holds is released by the shut-down
// sequence, or kept until the process ends.

#include <new>

namespace ov {

template <class T>
union Undestroyed {
    constexpr Undestroyed() : value() {}
    ~Undestroyed() {}
    T value;
};

}  // namespace ov
