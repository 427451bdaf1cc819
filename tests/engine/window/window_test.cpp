// The game window: title, sizes before and after an update, fullscreen,
// swap interval, close requests and the viewport reset; what the window
// system is never asked (a title beyond its limit), and what exit() never
// does to the window.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "engine/core/window.hpp"
#include "engine/gl_fixture.hpp"
#include "engine/math/camera.hpp"
#include "engine/render/render.hpp"

namespace {

using ov::Window;

// Adds nothing to the shared GL fixture but a suite name for these tests.
class WindowTest : public ov::test::GLTest {};

TEST_F(WindowTest, TitleKeepsATrailingZeroCharacterOnceSet) {
    Window w("My Game", 64, 48);
    EXPECT_EQ(w.title(), "My Game");
    EXPECT_STREQ(SDL_GetWindowTitle(w.winPtr()), "My Game");
    w.title("Chapter 1");
    // The length is given because a plain literal would stop at the zero: nine characters plus the
    // zero make 10.
    EXPECT_EQ(w.title(), std::string("Chapter 1\0", 10));
    // This compares C strings, which end at the first zero, so the extra character does not show.
    EXPECT_STREQ(SDL_GetWindowTitle(w.winPtr()), "Chapter 1");
    ov::test::ensureGL();  // SDL made the new window's context current: back to the fixture's
}

// Cut at the bound, back to the first byte of a character that the bound
// would split: euro signs are 3 bytes, the grinning face 4.
TEST(WindowTitle, LongTitlesAreCutToWholeCharacters) {
    const std::string euro = "\xE2\x82\xAC", face = "\xF0\x9F\x98\x80";
    auto repeat = [](const std::string& piece, std::size_t times) {
        std::string out;
        for (std::size_t i = 0; i < times; ++i) out += piece;
        return out;
    };
    const struct {
        std::string text;
        std::string bounded;
    } cases[] = {
        {"", ""},
        {"Chapter 1", "Chapter 1"},
        {std::string(4096, 'x'), std::string(4096, 'x')},
        {std::string(4097, 'x'), std::string(4096, 'x')},
        {std::string(16 << 20, 'x'), std::string(4096, 'x')},
        {repeat(euro, 2000), repeat(euro, 1365)},          // 4095 bytes
        {"a" + repeat(face, 2000), "a" + repeat(face, 1023)},  // 4093 bytes
        {"ab" + repeat(face, 2000), "ab" + repeat(face, 1023)},  // 4094: the next face would end at 4098
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ov::ovBoundWindowTitle(c.text), c.bounded) << c.text.size() << " bytes";
        EXPECT_LE(ov::ovBoundWindowTitle(c.text).size(), ov::maxWindowTitleBytes);
    }
}

// A title of 16 MiB is more than X takes in one request (BadLength), and
// Xlib ends the process on that error. Cut, it is set; a second window
// (which waits for the X server's replies) sees any error of the first.
TEST_F(WindowTest, AHugeTitleIsCutBeforeTheWindowSystemSeesIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Window w("huge", 64, 48);
            w.title(std::string(16 << 20, 'x'));
            Window probe("probe", 8, 8);
            const bool cut = w.title().size() == ov::maxWindowTitleBytes + 1 &&
                             std::strlen(SDL_GetWindowTitle(w.winPtr())) == ov::maxWindowTitleBytes;
            std::_Exit(cut ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
    Window w(std::string(16 << 20, 'y'), 16, 16);
    EXPECT_EQ(w.title(), std::string(4096, 'y'));
    ov::test::ensureGL();
}

// exit() can come from anywhere (Xlib calls it on a fatal X error): the
// game window must not be destroyed by a static destructor then, when the
// window system may be gone and SDL would wait for it forever.
[[noreturn]] void destroyWindowDuringExit(SDL_Window*) { std::_Exit(3); }

TEST_F(WindowTest, ExitLeavesTheGameWindowAlone) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ASSERT_TRUE(ov::GameWindow);
            bind_SDL_DestroyWindow = destroyWindowDuringExit;
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(WindowTest, DrawableSizeFollowsOnlyAtUpdate) {
    Window w("sizes", 64, 48);
    EXPECT_EQ(w.width(), 64);
    EXPECT_EQ(w.height(), 48);
    w.resize(100, 80);
    EXPECT_EQ(w.requestedWidth(), 100);
    EXPECT_EQ(w.width(), 64);  // until update()
    // The new size may arrive late from the window system, so this pumps events and updates up to
    // 200 times, pausing 2 ms each, and stops once the width is 100.
    for (int i = 0; i < 200 && w.width() != 100; ++i) {
        SDL_PumpEvents();
        w.update();
        SDL_Delay(2);
    }
    EXPECT_EQ(w.width(), 100);
    EXPECT_EQ(w.height(), 80);
}

// Counts the calls that reach SDL's fullscreen switch.
int fullscreenCalls = 0;
// Holds the real function while the counter stands in for it. It must be set before the swap, or
// the counter would call through null.
decltype(bind_SDL_SetWindowFullscreen) realSetWindowFullscreen = nullptr;
int countingSetWindowFullscreen(SDL_Window* window, Uint32 flags) {
    ++fullscreenCalls;
    return realSetWindowFullscreen(window, flags);
}

TEST_F(WindowTest, FullscreenOnlyChangesWhenItDiffers) {
    Window w("fs", 64, 48);
    realSetWindowFullscreen = bind_SDL_SetWindowFullscreen;
    // This pointer is global, so the swap lasts until it is put back at the end of the test.
    bind_SDL_SetWindowFullscreen = countingSetWindowFullscreen;
    fullscreenCalls = 0;
    w.fullscreen(false);  // already windowed: SDL is not asked
    EXPECT_EQ(fullscreenCalls, 0);
    EXPECT_FALSE(w.fullscreen());
    EXPECT_EQ(SDL_GetWindowFlags(w.winPtr()) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    w.fullscreen(true);
    EXPECT_EQ(fullscreenCalls, 1);
    EXPECT_TRUE(w.fullscreen());
    // The constant has more than one bit set, so the masked flags are compared with all of it, not
    // just with zero.
    EXPECT_EQ(SDL_GetWindowFlags(w.winPtr()) & SDL_WINDOW_FULLSCREEN_DESKTOP,
              static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP));
    w.fullscreen(true);
    // Asking for the state the window already has adds no call, so the count stays at 1.
    EXPECT_EQ(fullscreenCalls, 1);
    w.fullscreen(false);
    EXPECT_EQ(fullscreenCalls, 2);
    EXPECT_FALSE(w.fullscreen());
    // Later tests would otherwise still go through the counter. A failed EXPECT does not leave the
    // test, so this line is still reached.
    bind_SDL_SetWindowFullscreen = realSetWindowFullscreen;
}

TEST_F(WindowTest, CloseRequestIsNeverWithdrawn) {
    Window w("close", 32, 32);
    EXPECT_FALSE(w.isExitRequested());
    w.close();
    EXPECT_TRUE(w.isExitRequested());
    // A second request must not toggle the first one off.
    w.close();
    EXPECT_TRUE(w.isExitRequested());
}

TEST_F(WindowTest, GLPointerIsTheCurrentContext) {
    auto& w = *ov::GameWindow;
    EXPECT_EQ(w.glPtr(), SDL_GL_GetCurrentContext());
    EXPECT_EQ(w.glPtr(), ov::test::fixtureContext());
    EXPECT_NE(w.glPtr(), w.context());  // the fixture runs its own 3.3 core context
}

// Xvfb's GLX may offer no swap control; the test then has nothing to see.
TEST_F(WindowTest, SwapIntervalGoesToSDL) {
    auto& w = *ov::GameWindow;
    if (SDL_GL_SetSwapInterval(1) != 0) GTEST_SKIP() << "no swap control here: " << SDL_GetError();
    // The probe above left the interval at 1, so the 0 read next has to come from this call.
    w.setSwapInterval(ov::SwapInterval::Immediate);
    EXPECT_EQ(SDL_GL_GetSwapInterval(), 0);
    w.setSwapInterval(ov::SwapInterval::VSync);
    EXPECT_EQ(SDL_GL_GetSwapInterval(), 1);
    // The game window is shared, so it is left without waiting for vertical sync.
    w.setSwapInterval(ov::SwapInterval::Immediate);
}

TEST_F(WindowTest, ResetViewportCoversTheDrawable) {
    auto& w = *ov::GameWindow;
    w.update();
    // Odd values go in first, so that the checks below cannot pass on a viewport that was already
    // right.
    ov::ovViewport(1, 2, 3, 4);
    ov::ovSetCameraTargetSize(5, 6);
    w.resetViewport();
    EXPECT_EQ(ov::viewportX, 0);
    EXPECT_EQ(ov::viewportY, 0);
    EXPECT_EQ(ov::viewportW, w.width());
    EXPECT_EQ(ov::viewportH, w.height());
    EXPECT_EQ(ov::cameraTargetWidth, w.width());
    EXPECT_EQ(ov::cameraTargetHeight, w.height());
    GLint viewport[4] = {};
    // Asks OpenGL itself, since the engine's own variables could be right while the GL state is
    // not. The order is x, y, width, height.
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], w.width());
    EXPECT_EQ(viewport[3], w.height());
}

TEST_F(WindowTest, HideAndShow) {
    Window w("vis", 32, 32);
    w.hide();
    EXPECT_NE(SDL_GetWindowFlags(w.winPtr()) & SDL_WINDOW_HIDDEN, 0u);
    w.show();
    EXPECT_NE(SDL_GetWindowFlags(w.winPtr()) & SDL_WINDOW_SHOWN, 0u);
}

}  // namespace
