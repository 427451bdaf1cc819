#pragma once
// The keyboard snapshot of the current frame.

#include <memory>
#include <vector>

#include "engine/input/keyboard.hpp"
#include "svmath/linalg.hpp"

namespace ov {

// An axis of two floats, declared for input bindings.
struct AxisBinding {
    float negative = 0;
    float positive = 0;
};

class Input {
public:
    // Takes a snapshot as Keyboard::getState() does and stores it in state.
    static void update();

    // The snapshot of the current frame, none at start.
    static std::shared_ptr<const KeyboardState> state;
    // Empty: nothing fills it.
    static std::vector<AxisBinding> bindings;
};

}  // namespace ov
