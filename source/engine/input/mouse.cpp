/*
 * Builds mouse snapshots from SDL's button mask and the stored lastPos.
 */
#include "engine/input/mouse.hpp"

#include "bind/sdl2.hpp"

namespace ov {

svmath::vec2i Mouse::lastPos = svmath::vec2i(0, 0);

MouseState Mouse::getState() {
    // The null pointers tell SDL not to report a position; only the mask is used.
    Uint32 mask = SDL_GetMouseState(nullptr, nullptr);
    return MouseState(svmath::vec3(static_cast<float>(lastPos.x), static_cast<float>(lastPos.y), 0.0f),
                      static_cast<std::int32_t>(mask));
}

svmath::vec2 Mouse::position() {
    return svmath::vec2(static_cast<float>(lastPos.x), static_cast<float>(lastPos.y));
}

}  // namespace ov
