#include "engine/input/controller.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "bind/exception.hpp"
#include "engine/core/log.hpp"

namespace ov {
namespace {

// Never destroyed by a static destructor: closing a controller after SDL has
// shut down is not safe, so the list is emptied by closeAll() instead.
std::vector<std::unique_ptr<ControllerInstance>>& controllers() {
    static auto* list = new std::vector<std::unique_ptr<ControllerInstance>>();
    return *list;
}

}  // namespace

ControllerInstance::ControllerInstance(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) throw bind::Exception("Input device was not a controller");
    handle_ = SDL_GameControllerOpen(deviceIndex);
    if (!handle_)
        throw bind::Exception("Could not open controller " + std::to_string(deviceIndex) + ": " +
                              SDL_GetError());
    id_ = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(handle_));
}

ControllerInstance::~ControllerInstance() {
    if (handle_) SDL_GameControllerClose(handle_);
}

void ControllerInstance::update() { SDL_GameControllerUpdate(); }

bool ControllerInstance::isAttached() const { return SDL_GameControllerGetAttached(handle_) == SDL_TRUE; }

ControllerType ControllerInstance::type() const { return SDL_GameControllerGetType(handle_); }

bool ControllerInstance::isButtonPressed(Button button) const {
    return SDL_GameControllerGetButton(handle_, button) != 0;
}

// Reports the same as isButtonPressed: nothing reads a release edge.
bool ControllerInstance::isButtonReleased(Button button) const { return isButtonPressed(button); }

float ControllerInstance::axis(SDL_GameControllerAxis which) const {
    return axisValue(SDL_GameControllerGetAxis(handle_, which));
}

float ControllerInstance::leftStickX() const { return axis(SDL_CONTROLLER_AXIS_LEFTX); }
float ControllerInstance::leftStickY() const { return axis(SDL_CONTROLLER_AXIS_LEFTY); }
float ControllerInstance::rightStickX() const { return axis(SDL_CONTROLLER_AXIS_RIGHTX); }
float ControllerInstance::rightSitckY() const { return axis(SDL_CONTROLLER_AXIS_RIGHTY); }
float ControllerInstance::leftTrigger() const { return axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT); }
float ControllerInstance::rightTrigger() const { return axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT); }

bool ControllerInstance::rumble(std::uint16_t low, std::uint16_t high, std::uint32_t durationMs) {
    return SDL_GameControllerRumble(handle_, low, high, durationMs) == 0;
}

bool ControllerInstance::rumble(std::uint16_t strength, std::uint32_t durationMs) {
    return rumble(strength, strength, durationMs);
}

void Controller::update(const SDL_Event& event) {
    auto& list = controllers();
    // The joystick hot-plug events, which SDL sends for every device: only
    // those that SDL maps as game controllers are opened. (SDL's own
    // controller-device events for the same plug are not handled, so that a
    // controller is never added twice.)
    if (event.type == SDL_JOYDEVICEADDED) {
        // `which` is a device index here.
        if (!SDL_IsGameController(event.jdevice.which)) return;
        try {
            list.push_back(std::make_unique<ControllerInstance>(event.jdevice.which));
        } catch (const bind::Exception& e) {
            // A controller that vanished before it could be opened is no
            // reason to stop the game.
            ovLog().warn("Engine", e.what());
        }
    } else if (event.type == SDL_JOYDEVICEREMOVED) {
        // `which` is an instance id here; a joystick that is no controller
        // matches no entry.
        const auto found = std::find_if(list.begin(), list.end(),
                                        [&](const auto& c) { return c->id() == event.jdevice.which; });
        if (found != list.end()) list.erase(found);
    }
}

std::size_t Controller::count() { return controllers().size(); }

bool Controller::has(int index) { return index >= 0 && static_cast<std::size_t>(index) < count(); }

ControllerInstance& Controller::getController(int index) {
    return *controllers().at(static_cast<std::size_t>(index));
}

void Controller::closeAll() { controllers().clear(); }

}  // namespace ov
