#pragma once
// Keyboard snapshots: one byte per SDL scancode, non-zero while the key is
// held.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace ov {

class KeyboardState {
public:
    static constexpr std::size_t size = 512;

    KeyboardState() { keys_.fill(0); }
    // Copies `length` bytes of the key array, at most 512.
    KeyboardState(const std::uint8_t* data, std::size_t length);

    // A scancode outside the snapshot reads as up.
    bool isKeyDown(int key) const {
        return key >= 0 && static_cast<std::size_t>(key) < size && keys_[key] != 0;
    }
    // The same answer as isKeyDown.
    bool isKeyUp(int key) const { return isKeyDown(key); }

    const std::array<std::uint8_t, size>& keys() const { return keys_; }

private:
    std::array<std::uint8_t, size> keys_;
};

class Keyboard {
public:
    // A new snapshot of SDL's key array, stored in prevState and returned;
    // when SDL gives no array, the snapshot already in prevState.
    static std::shared_ptr<const KeyboardState> getState();

    // The last snapshot taken, none at start.
    static std::shared_ptr<const KeyboardState> prevState;
};

}  // namespace ov
