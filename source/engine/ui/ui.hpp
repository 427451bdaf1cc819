#pragma once
// The widget tree's clipping: the OpenGL scissor test, driven in window
// pixels with y growing downwards.

#include "svmath/linalg.hpp"

namespace ov::UI {

// Sets the scissor rectangle to (x, y, width, height) in pixels of the game
// window, y downwards from its top edge: OpenGL gets (x, window height -
// (y + height), width, height) with the window's drawable height.
void setScissor(svmath::vec4i rectangle);
// Switches the scissor test on: widgets clip while it is on.
void begin();
// Switches it off.
void end();

}  // namespace ov::UI
