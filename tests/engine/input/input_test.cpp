// Keyboard snapshots and mouse button state.

#include <gtest/gtest.h>

#include <vector>

#include "bind/sdl2.hpp"
#include "engine/input/input.hpp"
#include "engine/input/keyboard.hpp"
#include "engine/input/mouse.hpp"

namespace {

using ov::KeyboardState;

// The source holds 600 bytes, more than a snapshot keeps. Key 511 is the last that can be down;
// key 520 is set in the source and must still read as up, as must a negative code, so out-of-range
// codes get an answer instead of a read outside the copy.
TEST(KeyboardState, CopiesAtMost512Bytes) {
    std::vector<std::uint8_t> keys(600, 0);
    keys[44] = 1;     // Space
    keys[511] = 1;
    keys[520] = 1;    // beyond the snapshot
    KeyboardState s(keys.data(), keys.size());
    EXPECT_TRUE(s.isKeyDown(44));
    EXPECT_TRUE(s.isKeyDown(511));
    EXPECT_FALSE(s.isKeyDown(43));
    EXPECT_FALSE(s.isKeyDown(520));
    EXPECT_FALSE(s.isKeyDown(-1));
    EXPECT_EQ(s.isKeyUp(44), s.isKeyDown(44));  // the same answer, as specified

    KeyboardState shorter(keys.data(), 40);  // Space lies past the copied bytes
    EXPECT_FALSE(shorter.isKeyDown(44));
}

// The runtime's test for a key pressed in this frame: down now, up before.
TEST(KeyboardState, AKeyHeldOverTwoFramesIsPressedOnlyInTheFirst) {
    std::vector<std::uint8_t> up(512, 0), down(512, 0);
    down[82] = 1;  // Up arrow
    const KeyboardState frame0(up.data(), 512), frame1(down.data(), 512), frame2(down.data(), 512);
    // The newer snapshot goes first. With key 82, frame1 against frame0 is down and not down
    // before, hence pressed; frame2 against frame1 is down in both, hence held.
    auto pressed = [](const KeyboardState& now, const KeyboardState& before, int key) {
        return now.isKeyDown(key) && !before.isKeyDown(key);
    };
    EXPECT_TRUE(pressed(frame1, frame0, 82));
    EXPECT_FALSE(pressed(frame2, frame1, 82));
}

class SDLInput : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(bind::loadSDL2(), bind::LoadResult::Loaded); }
};

// The comparisons with first are about identity, not content: getState() leaves its result in
// prevState, and update() puts one new snapshot into both state and prevState.
TEST_F(SDLInput, SnapshotsCopySDLsArrayAndBecomeThePreviousState) {
    int count = 0;
    const Uint8* sdl = SDL_GetKeyboardState(&count);
    ASSERT_NE(sdl, nullptr);
    const auto first = ov::Keyboard::getState();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ov::Keyboard::prevState, first);
    // SDL reports its own count, which may differ from 512, so the loop stays within both the
    // array and the snapshot.
    for (int k = 0; k < std::min(count, 512); ++k) ASSERT_EQ(first->isKeyDown(k), sdl[k] != 0);
    ov::Input::update();
    ASSERT_NE(ov::Input::state, nullptr);
    EXPECT_NE(ov::Input::state, first);  // a new copy every time
    EXPECT_EQ(ov::Input::state, ov::Keyboard::prevState);
    EXPECT_TRUE(ov::Input::bindings.empty());
}

// SDL's key array as a test sets it: `count` bytes reported, or no array.
std::vector<Uint8> fakeKeys(600, 0);
int fakeCount = 0;
bool fakeNoArray = false;
// Without an array it returns before touching numkeys, so the caller's count keeps whatever value
// it had.
const Uint8* fakeGetKeyboardState(int* numkeys) {
    if (fakeNoArray) return nullptr;
    if (numkeys) *numkeys = fakeCount;
    return fakeKeys.data();
}

TEST_F(SDLInput, SnapshotTakesTheBytesSDLReportsAndKeepsThePreviousWhenThereIsNone) {
    // The binding is a process-wide pointer, so the real function is kept here and put back at the
    // end.
    const auto real = bind_SDL_GetKeyboardState;
    bind_SDL_GetKeyboardState = fakeGetKeyboardState;
    fakeKeys[44] = 1;
    fakeKeys[150] = 1;  // past the reported count
    fakeCount = 100;
    fakeNoArray = false;
    ov::Input::update();
    const auto taken = ov::Input::state;
    ASSERT_NE(taken, nullptr);
    EXPECT_TRUE(taken->isKeyDown(44));
    EXPECT_FALSE(taken->isKeyDown(150));

    // With no array to copy, the earlier snapshot itself comes back, the same object and not an
    // equal copy.
    fakeNoArray = true;
    EXPECT_EQ(ov::Keyboard::getState(), taken);
    ov::Input::update();
    EXPECT_EQ(ov::Input::state, taken);
    EXPECT_EQ(ov::Keyboard::prevState, taken);
    bind_SDL_GetKeyboardState = real;
}

TEST_F(SDLInput, MouseStateHasTheButtonMaskAndTheUnchangedPosition) {
    const ov::MouseState m = ov::Mouse::getState();
    EXPECT_EQ(m.position, svmath::vec3(0, 0, 0));
    EXPECT_EQ(ov::Mouse::position(), svmath::vec2(0, 0));
    // SDL gives button n the bit n - 1, so left (1) and right (3) make the mask 1 | 4 = 5. Middle
    // (2) tests bit 2, which is clear, and button 0 has no bit at all.
    const ov::MouseState held(svmath::vec3(1, 2, 0), SDL_BUTTON_LMASK | SDL_BUTTON_RMASK);
    EXPECT_TRUE(held.isButtonPressed(SDL_BUTTON_LEFT));
    EXPECT_TRUE(held.isButtonPressed(SDL_BUTTON_RIGHT));
    EXPECT_FALSE(held.isButtonPressed(SDL_BUTTON_MIDDLE));
    EXPECT_FALSE(held.isButtonPressed(0));
    EXPECT_EQ(held.isButtonReleased(SDL_BUTTON_LEFT), held.isButtonPressed(SDL_BUTTON_LEFT));
}

}  // namespace
