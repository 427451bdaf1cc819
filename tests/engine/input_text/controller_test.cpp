#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "bind/exception.hpp"
#include "bind/sdl2.hpp"
#include "engine/input/controller.hpp"

namespace {

using ov::Controller;

class SdlEnvironment : public testing::Environment {
public:
    void SetUp() override {
        ASSERT_EQ(bind::loadSDL2(), bind::LoadResult::Loaded);
        ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    }
    void TearDown() override {
        Controller::closeAll();
        SDL_Quit();
    }
};
const auto* const sdl = testing::AddGlobalTestEnvironment(new SdlEnvironment);

// Feeds every pending event to the controller list, as the main loop's poll
// does; returns the kinds seen.
std::vector<Uint32> dispatch() {
    std::vector<Uint32> kinds;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        Controller::update(e);
        kinds.push_back(e.type);
    }
    return kinds;
}

SDL_Event deviceEvent(Uint32 type, Sint32 which) {
    SDL_Event e{};
    e.type = type;
    e.jdevice.type = type;
    e.jdevice.which = which;
    return e;
}

class ControllerTest : public testing::Test {
protected:
    void SetUp() override {
        Controller::closeAll();
        dispatch();
    }
    void TearDown() override {
        Controller::closeAll();
        // Highest index first: detaching one moves the later ones down.
        for (auto index = attached.rbegin(); index != attached.rend(); ++index)
            SDL_JoystickDetachVirtual(*index);
        dispatch();
        EXPECT_EQ(SDL_NumJoysticks(), 0);
    }
    // A virtual joystick, 6 axes and the 15 standard buttons: SDL maps one of
    // type game controller onto the standard layout.
    int attach(SDL_JoystickType type) {
        const int index = SDL_JoystickAttachVirtual(type, 6, 15, 0);
        if (index >= 0) attached.push_back(index);
        return index;
    }
    std::vector<int> attached;
};

TEST_F(ControllerTest, AddedControllerIsOpenedAndRemovalClosesIt) {
    const int index = attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER);
    ASSERT_GE(index, 0) << SDL_GetError();
    ASSERT_TRUE(SDL_IsGameController(index));
    dispatch();
    ASSERT_EQ(Controller::count(), 1u);
    ASSERT_TRUE(Controller::has(0));
    EXPECT_FALSE(Controller::has(1));
    EXPECT_FALSE(Controller::has(-1));

    auto& pad = Controller::getController(0);
    EXPECT_TRUE(pad.isAttached());
    EXPECT_EQ(pad.id(), SDL_JoystickGetDeviceInstanceID(index));

    SDL_Joystick* stick = SDL_GameControllerGetJoystick(pad.handle());
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTX, 32767), 0);
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_RIGHTY, -32768), 0);
    ASSERT_EQ(SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED), 0);
    ov::ControllerInstance::update();
    EXPECT_EQ(pad.leftStickX(), 1.0f);
    EXPECT_EQ(pad.rightSitckY(), -32768.0f / 32767.0f);
    EXPECT_LT(pad.rightSitckY(), -1.0f);
    EXPECT_TRUE(pad.isButtonPressed(SDL_CONTROLLER_BUTTON_A));
    EXPECT_FALSE(pad.isButtonPressed(SDL_CONTROLLER_BUTTON_B));

    // The removed event carries the instance id, not the device index.
    ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0);
    attached.clear();
    dispatch();
    EXPECT_EQ(Controller::count(), 0u);
}

TEST_F(ControllerTest, RemovalFindsTheRightControllerByInstanceId) {
    const int first = attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER);
    const int second = attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER);
    ASSERT_GE(second, 0) << SDL_GetError();
    dispatch();
    ASSERT_EQ(Controller::count(), 2u);
    const SDL_JoystickID secondId = SDL_JoystickGetDeviceInstanceID(second);

    // Device index 0 and instance id 0 need not be the same device: remove by
    // the first one's instance id only.
    Controller::update(deviceEvent(SDL_JOYDEVICEREMOVED, SDL_JoystickGetDeviceInstanceID(first)));
    ASSERT_EQ(Controller::count(), 1u);
    EXPECT_EQ(Controller::getController(0).id(), secondId);

    // An id that no controller has removes nothing.
    Controller::update(deviceEvent(SDL_JOYDEVICEREMOVED, secondId + 100));
    EXPECT_EQ(Controller::count(), 1u);
}

TEST_F(ControllerTest, NonControllerDeviceAddsNothing) {
    // A device index that SDL has no game controller for.
    Controller::update(deviceEvent(SDL_JOYDEVICEADDED, 57));
    EXPECT_EQ(Controller::count(), 0u);
    EXPECT_THROW(ov::ControllerInstance(57), bind::Exception);

    // A joystick that SDL does not map as a game controller: its joystick
    // hot-plug events reach the handler and add nothing.
    const int wheel = attach(SDL_JOYSTICK_TYPE_WHEEL);
    ASSERT_GE(wheel, 0) << SDL_GetError();
    ASSERT_FALSE(SDL_IsGameController(wheel));
    EXPECT_THAT(dispatch(), testing::Contains(Uint32{SDL_JOYDEVICEADDED}));
    EXPECT_EQ(Controller::count(), 0u);
}

TEST_F(ControllerTest, OtherEventsChangeNothing) {
    const int index = attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER);
    ASSERT_GE(index, 0) << SDL_GetError();
    // SDL queues both a joystick and a controller event for one plug: the
    // controller is added once.
    EXPECT_THAT(dispatch(),
                testing::IsSupersetOf({Uint32{SDL_JOYDEVICEADDED}, Uint32{SDL_CONTROLLERDEVICEADDED}}));
    ASSERT_EQ(Controller::count(), 1u);
    const Sint32 id = SDL_JoystickGetDeviceInstanceID(index);
    // SDL's controller-device events are not the hot-plug events handled.
    for (const auto& [type, which] : {std::pair<Uint32, Sint32>{SDL_CONTROLLERDEVICEADDED, index},
                                      {SDL_CONTROLLERDEVICEREMOVED, id},
                                      {SDL_CONTROLLERBUTTONDOWN, id}}) {
        Controller::update(deviceEvent(type, which));
        EXPECT_EQ(Controller::count(), 1u) << std::hex << type;
    }
}

TEST(ControllerAxis, FullDeflectionReadsOne) {
    EXPECT_EQ(ov::ControllerInstance::axisValue(32767), 1.0f);
    EXPECT_EQ(ov::ControllerInstance::axisValue(0), 0.0f);
    EXPECT_EQ(ov::ControllerInstance::axisValue(-32768), -32768.0f / 32767.0f);
}

}  // namespace
