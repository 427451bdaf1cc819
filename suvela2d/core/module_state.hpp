#pragma once
// What the renderer's modules share about their GL state: the state each
// module's init made, checked on every use, and the scene target's three
// colour layers (albedo, emissive, bump) in draw-buffer order.

#include "bind/exception.hpp"
#include "bind/gl.hpp"

namespace sv::detail {

// *state; throws when svInit has not made it yet.
template <class State>
State& initialised(State* state) {
    if (!state) [[unlikely]]
        throw bind::Exception("Suvela2D renderer is not initialised: call svInit first");
    return *state;
}

inline constexpr GLenum kLayerBuffers[3] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2};

}  // namespace sv::detail
