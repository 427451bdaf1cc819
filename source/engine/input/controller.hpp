#pragma once
// Connected SDL game controllers, kept up to date from the hot-plug events of
// the main loop's poll, with their buttons, sticks, triggers and rumble.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "bind/sdl2.hpp"

namespace ov {

using Button = SDL_GameControllerButton;
using ControllerType = SDL_GameControllerType;

class ControllerInstance {
public:
    // Opens the controller at SDL's device index. Throws "Input device was not
    // a controller" when SDL does not see a game controller there.
    explicit ControllerInstance(int deviceIndex);
    virtual ~ControllerInstance();
    ControllerInstance(const ControllerInstance&) = delete;
    ControllerInstance& operator=(const ControllerInstance&) = delete;

    // SDL's instance id: the value removal events carry.
    std::int32_t id() const { return id_; }
    SDL_GameController* handle() const { return handle_; }

    // Asks SDL to update every game controller.
    static void update();

    virtual bool isAttached() const;
    virtual ControllerType type() const;
    virtual bool isButtonPressed(Button button) const;
    virtual bool isButtonReleased(Button button) const;
    virtual float leftStickX() const;
    virtual float leftStickY() const;
    virtual float rightStickX() const;
    virtual float rightSitckY() const;
    virtual float leftTrigger() const;
    virtual float rightTrigger() const;
    // True when SDL accepted the rumble.
    virtual bool rumble(std::uint16_t low, std::uint16_t high, std::uint32_t durationMs);
    virtual bool rumble(std::uint16_t strength, std::uint32_t durationMs);

    // SDL's signed 16-bit axis value as a float: 32767 reads 1.
    static float axisValue(std::int16_t raw) { return static_cast<float>(raw) / 32767.0f; }

private:
    float axis(SDL_GameControllerAxis which) const;

    SDL_GameController* handle_ = nullptr;
    std::int32_t id_ = -1;
};

class Controller {
public:
    // The hot-plug handler: an added controller is opened and appended, a
    // removed one is found by its instance id, dropped and closed.
    static void update(const SDL_Event& event);

    static std::size_t count();
    static bool has(int index);
    // The caller keeps the index below count().
    static ControllerInstance& getController(int index);

    // Closes every controller (shut-down and tests): SDL must still be up.
    static void closeAll();
};

}  // namespace ov
