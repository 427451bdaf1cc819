/*
 * Keeps the newest keyboard snapshot in shared state for later readers.
 */
#include "engine/input/input.hpp"

namespace ov {

std::shared_ptr<const KeyboardState> Input::state;
std::vector<AxisBinding> Input::bindings;

void Input::update() { state = Keyboard::getState(); }

}  // namespace ov
