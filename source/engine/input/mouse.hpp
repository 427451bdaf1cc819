#pragma once
// Mouse button snapshots.

#include <cstdint>

#include "svmath/linalg.hpp"

namespace ov {

class MouseState {
public:
    MouseState(svmath::vec3 position, std::int32_t buttons) : buttons(buttons), position(position) {}

    // Whether the button's bit (SDL's numbering: 1 left, 2 middle, 3 right...)
    // is set in the mask.
    bool isButtonPressed(int button) const {
        return button >= 1 && button <= 32 && (static_cast<std::uint32_t>(buttons) >> (button - 1)) & 1u;
    }
    // The same answer as isButtonPressed.
    bool isButtonReleased(int button) const { return isButtonPressed(button); }

    std::int32_t buttons;
    svmath::vec3 position;
};

class Mouse {
public:
    // SDL's current button mask with the position (lastPos.x, lastPos.y, 0).
    static MouseState getState();
    static svmath::vec2 position();

    // Never updated: the mouse position reads (0, 0).
    static svmath::vec2i lastPos;
};

}  // namespace ov
