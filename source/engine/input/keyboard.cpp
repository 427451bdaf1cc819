/*
 * Copies SDL's live key array into constant snapshots, so one already handed out does not change
 * with the keys.
 */
#include "engine/input/keyboard.hpp"

#include <algorithm>

#include "bind/sdl2.hpp"

namespace ov {

std::shared_ptr<const KeyboardState> Keyboard::prevState;

KeyboardState::KeyboardState(const std::uint8_t* data, std::size_t length) {
    // Zeroed first, so scancodes beyond a shorter array read as up.
    keys_.fill(0);
    std::copy_n(data, std::min(length, size), keys_.begin());
}

std::shared_ptr<const KeyboardState> Keyboard::getState() {
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    if (!keys) return prevState;
    prevState = std::make_shared<const KeyboardState>(keys, static_cast<std::size_t>(std::max(count, 0)));
    return prevState;
}

}  // namespace ov
